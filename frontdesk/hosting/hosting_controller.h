#pragma once
// The hosting controller: multi-account hosting without widgets. Its
// dispatch policy is RotaEngine; the automation window renders one
// controller, and in concurrent mode each emulator window has a headless one.
// The operations arrive with the hosting subsystems; until then every
// controller hook answers with a clear error.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/hosting_tables.h"
#include "rota_engine/account_context.h"
#include "rota_engine/rota_engine.h"
#include "runtime/daily_state.h"

namespace frontdesk::hosting {

using rota_engine::AccountEntry;
using rota_engine::Json;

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
};

// The label of a task key; none for a key not in TASKS.
std::optional<std::string_view> task_label(std::string_view key);

}  // namespace frontdesk::hosting
