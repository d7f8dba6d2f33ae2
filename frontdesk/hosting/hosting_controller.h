#pragma once
// The hosting controller: multi-account hosting without widgets. Its
// dispatch policy is RotaEngine; the automation window renders one
// controller, and in concurrent mode each emulator window has a headless one.
// The operations arrive with the hosting subsystems; until then every
// controller hook answers with a clear error.

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>
#include <tuple>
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
#include "rota_engine/hosting_logs.h"
#include "rota_engine/rota_engine.h"
#include "hosting/session_link.h"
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
  HostingController();
  ~HostingController() override;
  HostingController(const HostingController&) = delete;
  HostingController& operator=(const HostingController&) = delete;

  // Main window, emulator, OCR and session; set before the first start.
  HostingServices services;
  // The page's log buffer, which its engines write into too.
  std::shared_ptr<rota_engine::HostingLogs> host_logs = std::make_shared<rota_engine::HostingLogs>();

  // An engine's accounts, switches and options, as the page hands them over.
  struct EngineSpec {
    std::vector<AccountEntry> accounts;
    std::map<std::string, bool> switches;
    PresetOptions options;
  };
  // Builds a windowless engine (tests give their own controllers).
  std::function<std::shared_ptr<HostingController>(HostingServices, std::shared_ptr<rota_engine::HostingLogs>)>
      make_engine;
  // Engine mode: takes the accounts, activates each, runs the first tick.
  void init_engine(const EngineSpec& spec);

  // ---- session start (true: a thread runs; false: refused; none: nothing to start)
  std::optional<bool> start_session(std::string_view mode, bool silent = false, bool inspect_only = false);
  bool _mode_enabled(std::string_view mode);
  std::shared_ptr<HostedSession> host_session() const;
  // The session thread's body: one run and its outcome, then the release.
  void _run_session(const std::shared_ptr<HostedSession>& session);
  // Waits up to `limit` (real seconds) for the session thread to end; true
  // when no thread is left.
  bool join_session(double limit_seconds);
  // The same after asking the running session to stop.
  bool stop_and_join(double limit_seconds);
  // Joins a session thread that has ended; never waits.
  void reap_session_thread();
  bool session_thread_alive() const;
  void join_preflight();

  // ---- engines
  void _engine_tick();
  std::vector<std::shared_ptr<HostingController>> _live_engines();
  std::vector<std::shared_ptr<HostingController>> _live_engines_threadsafe() const;
  bool _exists() const;
  std::shared_ptr<HostingController> _engine_for(std::string_view title);
  // The engine hosting the account of this context key; none without one.
  std::shared_ptr<HostingController> _engine_for_key(std::string_view ckey);
  bool _engine_paused(std::string_view title);
  void _sync_engines();
  // `skip`: windows that failed their probe.
  void _start_concurrent(const std::set<long long>& skip = {});
  void _kick_engine(const std::shared_ptr<HostingController>& engine);
  void _stop();
  void _toggle_hosting();
  // Probes the windows (handle, title) off the UI thread, then posts the
  // completion step; a window whose channel fails is named and not started.
  void _preflight_worker(std::vector<std::pair<long long, std::string>> windows);
  void _finish_preflight(const std::vector<std::pair<long long, std::string>>& windows,
                         const std::vector<long long>& failed, const std::optional<std::string>& warn_msg);
  void _init_window_roles();
  PresetOptions _engine_options() const;
  void _sync_engine_options();
  void _set_call_troop(std::string_view label);
  std::string _train_summary() const;
  // `ticked`: troop key to its check item after the click; gives the choice kept.
  std::vector<std::string> _on_train_pick(std::string_view side_name, const std::map<std::string, bool>& ticked);
  void _stop_disabled_session();
  // Closes the engines once all are kicked, off and idle; true when it did.
  bool _close_finished_engines();
  // Ends this controller's loop and marks it closed.
  void _close_controller();
  // Engines closed while their sessions still end; dropped once their threads are gone.
  void _reap_closing_engines();
  std::size_t closing_engines() const;

  // ---- the page's loop without its widgets, hide and close
  struct PageView {
    bool preflight = false;
    bool busy = false;
    bool running = false;
    bool paused = false;
  };
  // Steps of one page pass that touch no widget: keep awake, role changes,
  // closing finished engines, the merge; then the dispatch when idle.
  PageView _page_pass_before_render();
  void _page_pass_dispatch(const PageView& view);
  static constexpr double _interval_sec() { return 600.0; }
  using QueueSig = std::vector<std::tuple<std::string, std::string, std::string>>;
  static QueueSig _queue_sig(const autopilot::QueueItems& items);
  // Cancels the loop, hands a running session to the main window's closing
  // set, stops hosting and closes the engines.
  void _stop_for_close();
  // Closes this controller for good: switches off, stopped, marked closed.
  void _on_close();
  // Writes a switch value into the page and its engines (or the active preset).
  void _apply_switches(const std::vector<std::string>& keys, bool on);
  void _set_intel_auto_claim(bool enabled);
  // A hosting log line written for the page's widgets.
  void log_line(std::string_view msg) { log(msg); }
  bool _hidden = false;
  bool _closed = false;
  std::atomic<bool> _kicked{false};
  bool _preflight_busy = false;
  std::optional<look::Scheduler::TimerId> _job;
  std::vector<std::shared_ptr<HostingController>> _engines;
  // Page only: whether its window still exists (none: a controller without one).
  std::function<bool()> window_exists;
  std::string host_state_seen() const;

  // borrowed (owner: books):
  std::atomic<bool> host_paused{false};
  std::atomic<bool> _shield_interrupted{false};
  std::set<std::string> _paused_titles;
  virtual void on_profile(const ProfileRecord& prof);
  virtual void on_resources(const std::vector<autopilot::ResourceRecord>& res);
  virtual void on_queues(const std::optional<autopilot::QueueItems>& town, const autopilot::QueueItems& wild,
                         const autopilot::QueueCoverage& coverage);
  virtual void on_progress(const nlohmann::json& record);
  virtual void on_tasks(const nlohmann::json& record);
  virtual void on_claim(const autopilot::ClaimRecord& claim);
  virtual void _record_task_timing(const std::string& title, const std::string& mode, double seconds);
  virtual double _record_task_result(const std::string& title, const std::string& mode, bool ok);
  virtual void _persist_daily_state();
  virtual std::vector<std::string> _planned_tasks();
  virtual void _summarize_daily_tasks(const diurnal_board::DailyTaskItems& tasks);
  virtual void _drop_expired_item_deadlines();
  virtual double _next_boundary(double now, const std::vector<double>& hours, double grace);
  virtual void _finish_beast(HostedSession& session, const std::optional<rota_engine::SlotKey>& call_day);
  virtual void _recheck_musk_after_mining(const std::shared_ptr<HostingMiner>& worker);
  virtual bool _beast_reserves_mining(std::optional<double> now);
  virtual bool _intel_blocks_mining();
  virtual int _bear_reserve();
  virtual int _beast_need();
  virtual std::optional<int> _fire_crystal_level();
  virtual std::optional<std::string> _get_persisted_donate_tech();
  virtual void _set_persisted_donate_tech(const Json& tech);
  virtual void _on_roles_found(const AccountEntry& account, const RoleList& roles);
  virtual void _remember_home(HostedSession& session);
  virtual void _kick_shield_schedule();
  virtual void _start_guard_watch();
  virtual Json _mining_settings(const AccountEntry& account);
  virtual void _log_for_window(const std::string& title, const std::string& msg);
  virtual void _keep_awake();
  virtual std::optional<Json> _bear_slot_running();
  // borrowed (owner: windows):
  // By context key: a display title omits the kingdom, so two same-named
  // roles of one window would share one snapshot.
  std::map<std::string, Json> account_snapshots;
  // borrowed (owner: page):
  virtual void _finish_identity_mode(const std::string& mode, HostedSession& session);
  virtual void _finish_shield(HostedSession& session);
  virtual std::string _next_text();
  virtual void _set_online(const AccountEntry& entry);
  virtual void _record_shopbuy_result(const Json& result, const std::optional<rota_engine::SlotKey>& call_day);
  virtual void _refresh_switch_notes();
  virtual std::optional<Json> _save_active_preset_from_ui();
  virtual void _sync_preset_to_engines(const std::string& preset_id, bool added_train);
  // borrowed (owner: windows):
  static std::string _task_key_for_mode(std::string_view mode);
  virtual void _apply_role_changes();
  // The wake of newly enabled scan switches.
  static void _wake_enabled_switches(HostingController& host, const std::vector<std::string>& keys);
  // Which accounts of a host a wake of these keys reaches (empty keys: none).
  static std::vector<AccountEntry> _wake_targets(HostingController& host, const std::vector<std::string>& keys,
                                                 bool* host_wide);

 protected:
  // The setting 「故障自动恢复」 as read from the main window (books' hook).
  bool auto_recover_setting();

 private:
  struct StartPlan;
  std::optional<bool> start_checks(std::string_view mode, bool silent);
  void hand_over_options(HostedSession& session, std::string_view mode, bool inspect_only, const AccountEntry& account,
                         const std::string& title);
  void apply_outcome(HostedSession& session, const std::string& mode, double started, const std::string& title,
                     const std::optional<rota_engine::SlotKey>& call_day,
                     const std::optional<rota_engine::SlotKey>& slot);
  void release_session(const std::shared_ptr<HostedSession>& session, const std::string& mode,
                       const std::string& title);
  bool apply_task_rule(HostedSession& session, const std::string& mode,
                       const std::optional<rota_engine::SlotKey>& call_day,
                       const std::optional<rota_engine::SlotKey>& slot);
  void scan_failed(const std::string& mode);
  void scan_planned(HostedSession& session, const std::string& mode);
  void kicked_offline();
  void release_mining_retry();
  void mining_outcome(HostedSession& session);
  void record(std::string_view doing, std::exception_ptr error);
  void arm_tick();
  void warn(const std::string& text, bool main_window);
  std::string closing_reason();
  void toast_started();
  void engine_switch_on();
  void finish_switch_on(const std::map<long long, std::optional<std::string>>& fg);
  std::optional<std::string> probe_foreground(long long hwnd);
  std::vector<long long> app_slot_windows() const;
  void apply_window_roles(const std::map<long long, std::optional<std::string>>& fg_by_hwnd);
  bool has_presets() const;
  std::size_t window_count_limit() const;

  std::shared_ptr<HostedSession> host_session_;
  mutable std::mutex thread_mutex_;
  std::condition_variable thread_cv_;
  std::thread session_thread_;
  bool thread_done_ = true;
  std::map<std::string, Json> beast_cleared_;  // by context key
  std::optional<std::set<autopilot::PageTag>> _recheck_pages;
  std::vector<std::shared_ptr<HostingController>> closing_engines_;
  std::thread preflight_thread_;  // the page's preflight, or an engine's role probe
  std::atomic<bool> roles_probing_{false};
  // Timers and posted jobs hold a weak reference: none runs on a dead controller.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

 public:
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
