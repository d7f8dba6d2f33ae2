#pragma once
// The dispatch policy's hooks on a hosting controller: each one is the
// controller's function of the same name, so its seams count there too.

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

class HostingController::EngineHooks final : public rota_engine::RotaEngine::Hooks {
 public:
  explicit EngineHooks(HostingController& c) : c_(c) {}

  std::string _ckey(const AccountEntry& account) const override { return c_._ckey(account); }
  bool _task_enabled(std::string_view key, const AccountEntry* account) override {
    return c_._task_enabled(key, account);
  }
  bool _is_offline(const AccountEntry& account) override { return c_._is_offline(account); }
  bool _title_paused(const AccountEntry& account) override { return c_._title_paused(account); }
  bool _session_running() const override { return c_._session_running(); }
  void _on_account_activated() override { c_._on_account_activated(); }
  void _save_account_context() override { c_._save_account_context(); }
  void _hand_over_account() override { c_._hand_over_account(); }
  bool _start(autopilot::Mode mode, bool silent) override { return c_._start(mode, silent); }
  bool _schedule_bear(const std::vector<AccountEntry>& accounts, double now) override {
    return c_._schedule_bear(accounts, now);
  }
  std::optional<int> _take_manual_switch(double now) override { return c_._take_manual_switch(now); }
  std::set<std::string> _skipped_tasks() override { return c_._skipped_tasks(); }
  bool _window_free(const AccountEntry& account, double now) override { return c_._window_free(account, now); }
  void log(std::string_view msg) override { c_.log(msg); }
  void on_state(autopilot::RunState state, std::string_view text) override { c_.on_state(state, text); }
  rota_engine::FeatureRoot _parent_root() override { return c_._parent_root(); }
  bool _setting_auto_recover() override { return c_._setting_auto_recover(); }
  Json _setting_recover_minutes() override { return c_._setting_recover_minutes(); }
  Json _effective_options(const AccountEntry* account) override { return c_._effective_options(account); }
  bool _sidebar_gone(std::string_view name) override { return c_._sidebar_gone(name); }
  bool _stamina_blocked(double now) override { return c_._stamina_blocked(now); }
  void _stamina_release() override { c_._stamina_release(); }
  bool _companion_due(double now) override { return c_._companion_due(now); }
  bool _beast_due(double now) override { return c_._beast_due(now); }
  bool _lab_applicable() override { return c_._lab_applicable(); }
  bool _countdown_recheck_due() override { return c_._countdown_recheck_due(); }
  bool _sidebar_scan_due(double now) override { return c_._sidebar_scan_due(now); }
  void _note_standby(double now) override { c_._note_standby(now); }

 private:
  HostingController& c_;
};

}  // namespace frontdesk::hosting
