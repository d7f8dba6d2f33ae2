#pragma once
// The hosting controller: multi-account hosting without widgets. Its
// dispatch policy is RotaEngine; the automation window renders one
// controller, and in concurrent mode each emulator window has a headless one.
// The operations arrive with the hosting subsystems; until then every
// controller hook answers with a clear error.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/session.h"
#include "common/task_result.h"
#include "hosting/hosting_tables.h"
#include "hosting/presets.h"
#include "hosting/role_identity.h"
#include "rota_engine/account_context.h"
#include "rota_engine/rota_engine.h"
#include "runtime/daily_state.h"

namespace frontdesk::hosting {

using rota_engine::AccountEntry;

// The main window's presets and saved role lists, which every controller of
// the program reads. Session threads and the UI thread both use them, so
// each use takes `lock`; `save_settings` posts the save to the UI thread.
struct SharedPresets {
  std::mutex lock;
  PresetStore store;
  Json hosting_roles = Json::object();
  std::function<void()> save_settings;
};

class HostingController : public rota_engine::RotaEngine {
 public:
  static constexpr double DAILY_STATE_KEEP = frontdesk::DAILY_STATE_KEEP;

  // The names of the per-account fields, in AccountContext's order.
  static const std::array<std::string_view, 46>& _ACCOUNT_FIELDS() {
    return rota_engine::AccountContext::field_names();
  }

  // A new mapping equal to the default shop-buy options.
  static Json _default_shopbuy_config();

  // Each controller's own options; the defaults are copied, never shared.
  std::vector<std::string> host_train_troops{TRAIN_DEFAULT.begin(), TRAIN_DEFAULT.end()};
  int host_autojoin_queues = 1;
  bool host_intel_auto_claim = true;
  Json host_shopbuy_config = _default_shopbuy_config();
  bool host_academy_exchange = false;
  std::string host_call_troop = "盾兵";

  // The store this controller reads; none for a controller without a main window.
  std::shared_ptr<SharedPresets> presets;
  // True for a windowless engine of concurrent mode.
  bool _solo = false;
  // Set while a session of this controller runs; account swaps are refused then.
  std::atomic<bool> host_session_running{false};
  // None: the account table is rebuilt at its next render.
  std::optional<std::string> _account_render_sig;
  // The last profile a switch or verify session reported.
  std::optional<ProfileRecord> _verify_seen;

  // Copies the preset into the option attributes; nothing for no preset.
  void _apply_preset_to_host(const Json& preset);
  std::optional<Json> _preset_for_account(const AccountEntry* account);
  // What the controller knows of an entry: its role record and game account id.
  HostedEntry hosted_entry(const AccountEntry& account) const;
  std::vector<HostedEntry> hosted_entries() const;
  void set_entry_role(const AccountEntry& account, std::optional<RoleRecord> role, std::string game_account_id = "");
  RoleTarget _role_target(const AccountEntry& account) const;
  // Binds the account (slot and identity) and saves; refused when the
  // account has neither key.
  common::TaskResult _bind_account_preset(const AccountEntry& account, std::string_view preset_id);
  void _on_verify_profile(const ProfileRecord& prof);
  // Judges a finished switch or verify session of the active account and
  // applies the verdict under the state lock: true confirmed, none the
  // online role corrected, false failed.
  std::optional<bool> _resolve_identity(IdentityReadings readings, double now);
  void _remember_role_identity(const AccountEntry& account, const ProfileRecord& prof);
  std::string _hosting_title() const;
  // Runs `push` on each engine under that engine's state lock. An engine
  // whose push throws is logged on this controller; the others still get theirs.
  void push_to_engines(const std::vector<HostingController*>& engines,
                       const std::function<void(HostingController&)>& push);
  // Tells a new session which app its account lives in and, for one app of
  // several, which others of the window (`saved_packages`, in saved order) to close.
  static void _bind_app(autopilot::SessionOptions& session, const AccountEntry& account,
                        const std::vector<std::string>& saved_packages);
  // After a run that had to start the account's app: what runs in the window now.
  void _note_app_switch(const autopilot::SessionResult& result, std::string_view mode);
  std::vector<std::string> log_lines() const;
  std::map<long long, std::string> window_roles() const;
  std::map<long long, double> verified_times() const;

  // ==== session start, engines, switches and tick (engines) ====
  // ==== end of session start, engines, switches and tick ====

  // ==== callbacks, bookkeeping, daily state, planning, alarms, guard (books) ====
  // ==== end of callbacks, bookkeeping, daily state, planning, alarms, guard ====

  // ==== window choice, saved apps, exceptions, snapshots (windows) ====
  // ==== end of window choice, saved apps, exceptions, snapshots ====

  // ==== page-facing state: presets, options, switch notes (page) ====
  // ==== end of page-facing state ====

 protected:
  std::string _ckey(const AccountEntry& account) const override;
  bool _task_enabled(std::string_view key, const AccountEntry* account) override;
  bool _is_offline(const AccountEntry& account) override;
  bool _title_paused(const AccountEntry& account) override;
  bool _session_running() const override;
  void _on_account_activated() override;
  void _save_account_context() override;
  bool _start(std::string_view mode, bool silent) override;
  bool _schedule_bear(const std::vector<AccountEntry>& accounts, double now) override;
  std::optional<int> _take_manual_switch(double now) override;
  std::set<std::string> _skipped_tasks() override;
  bool _window_free(const AccountEntry& account, double now) override;
  void log(std::string_view msg) override;
  void on_state(std::string_view state, std::string_view text) override;
  rota_engine::FeatureRoot _parent_root() override;
  bool _setting_auto_recover() override;
  Json _setting_recover_minutes() override;
  Json _effective_options(const AccountEntry* account) override;
  bool _sidebar_gone(std::string_view name) override;
  bool _stamina_blocked(double now) override;
  void _stamina_release() override;
  bool _companion_due(double now) override;
  bool _beast_due(double now) override;
  bool _lab_applicable() override;
  bool _countdown_recheck_due() override;
  bool _sidebar_scan_due(double now) override;
  void _note_standby(double now) override;

 private:
  RoleList saved_roles_of(const std::string& store_key) const;
  // The option attributes as one record and back; the caller holds the state lock.
  PresetOptions host_options() const;
  void set_host_options(const PresetOptions& o);
  std::map<std::string, HostedEntry> hosted_info_;  // by context key
  std::vector<std::string> log_lines_;
};

// The label of a task key; none for a key not in TASKS.
std::optional<std::string_view> task_label(std::string_view key);

}  // namespace frontdesk::hosting
