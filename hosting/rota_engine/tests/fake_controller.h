#pragma once
// A small hosting controller that holds a RotaEngine and gives it its
// hooks: every hook answers from plain fields the test sets, and records
// what the policy asked of it.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "common/clock.h"
#include "rota_engine/rota_engine.h"
#include "testing/fake_clock.h"

namespace rota_engine::testing {

using testkit::local_at;

inline AccountEntry account(std::string label, long long hwnd = 100) {
  AccountEntry a;
  a.label = label;
  a.title = label;
  a.hwnd = hwnd;
  return a;
}

class FakeController : public RotaEngine::Hooks {
  // Declared first: the state views below are bound to it.
  RotaEngine engine_{*this};

 public:
  // What the hooks answer.
  std::set<std::string> disabled;                             // task keys switched off for every account
  std::map<std::string, std::set<std::string>> disabled_for;  // per context key
  std::set<std::string> offline;                              // context keys whose role is not online
  std::set<std::string> paused;
  bool session_running = false;
  std::function<bool(autopilot::Mode mode)> start_ok = [](autopilot::Mode) { return true; };
  bool bear_takes_tick = false;
  std::optional<int> manual_switch;
  std::set<std::string> skipped;
  bool window_free = true;
  FeatureRoot root;
  bool auto_recover = false;
  Json recover_minutes = nullptr;
  Json options = Json::object();
  std::set<std::string> sidebar_gone;
  bool stamina_blocked = false;
  bool companion_due = false;
  bool beast_due = false;
  bool lab_applicable = true;
  bool countdown_recheck_due = false;
  bool sidebar_scan_due = false;
  std::function<void()> on_start;  // runs inside _start, before it answers

  // What the policy did.
  struct Start {
    std::string account;
    std::string mode;
    bool operator==(const Start&) const = default;
  };
  std::vector<Start> starts;
  std::vector<std::string> logs;
  std::vector<std::pair<std::string, std::string>> states;
  int saves = 0;
  int standby_notes = 0;
  int releases = 0;

  RotaEngine& engine() { return engine_; }

  // Test access to the controller's attributes.
  EngineState& state = engine_.state();
  std::map<std::string, std::shared_ptr<AccountContext>>& _account_contexts = state.contexts;
  std::map<long long, Json>& _home_hint = state.home_hint;
  std::optional<AccountEntry>& _hosting_account = state.active_account;
  std::vector<AccountEntry>& _hosting_accounts = state.accounts;
  std::set<std::string>& _manual_recover = state.manual_recover;
  int& _round_robin_index = state.round_robin_index;
  int& _same_account_streak = state.same_account_streak;
  std::map<long long, Json>& _shield_alerts = state.shield_alerts;
  std::map<long long, double>& _verified_at = state.verified_at;
  std::map<long long, std::string>& _window_pkg = state.window_pkg;
  std::map<long long, std::string>& _window_role = state.window_role;
  std::map<std::string, bool>& host_switches = state.switches;
  bool& host_enabled = state.enabled;
  AccountContext& active() const { return engine_.active(); }

// The policy's calls, handed on to the engine.
#define ROTA_TEST_HAND_ON(name)                 \
  template <class... A>                         \
  decltype(auto) name(A&&... a) {               \
    return engine_.name(std::forward<A>(a)...); \
  }
  ROTA_TEST_HAND_ON(_state_guard)
  ROTA_TEST_HAND_ON(active_context)
  ROTA_TEST_HAND_ON(stored_context)
  ROTA_TEST_HAND_ON(_activate_account)
  ROTA_TEST_HAND_ON(_context_blocked)
  ROTA_TEST_HAND_ON(add_shield_alert)
  ROTA_TEST_HAND_ON(_call_day)
  ROTA_TEST_HAND_ON(_intel_refresh_slot)
  ROTA_TEST_HAND_ON(_journey_refresh_slot)
  ROTA_TEST_HAND_ON(_feast_slot)
  ROTA_TEST_HAND_ON(_eval_slot)
  ROTA_TEST_HAND_ON(_feast_active_slot)
  ROTA_TEST_HAND_ON(_arena_cache_exhausted)
  ROTA_TEST_HAND_ON(_done_slot)
  ROTA_TEST_HAND_ON(_task_done)
  ROTA_TEST_HAND_ON(_clear_empty_recheck)
  ROTA_TEST_HAND_ON(_autojoin_day)
  ROTA_TEST_HAND_ON(_autojoin_reserve)
  ROTA_TEST_HAND_ON(_mining_blocked_by_autojoin)
  ROTA_TEST_HAND_ON(_block_transient)
  ROTA_TEST_HAND_ON(_recover_account)
  ROTA_TEST_HAND_ON(_schedule_accounts)
  ROTA_TEST_HAND_ON(_plan_account_task)
  ROTA_TEST_HAND_ON(_task_held)
  ROTA_TEST_HAND_ON(_plan_facts)
  ROTA_TEST_HAND_ON(_pass_plan_facts)
  ROTA_TEST_HAND_ON(_pass_standby)
#undef ROTA_TEST_HAND_ON
  // Spelt out: the tests hand braced lists on.
  int _defer_empty_near_boundary(const std::string& key, const SlotKey& slot_id, const std::vector<double>& hours,
                                 std::optional<double> now = std::nullopt) {
    return engine_._defer_empty_near_boundary(key, slot_id, hours, now);
  }

  // The context of an account by label, created when missing.
  AccountContext& ctx(const std::string& label) {
    auto& slot = _account_contexts[label];
    if (!slot) slot = std::make_shared<AccountContext>();
    return *slot;
  }
  // Activates an account and returns its context.
  AccountContext& activate(const AccountEntry& a) {
    _activate_account(a);
    return *active_context();
  }

  // The hooks.
  std::string _ckey(const AccountEntry& a) const override { return a.label; }
  bool _task_enabled(std::string_view key, const AccountEntry* a) override {
    const std::string k(key);
    if (disabled.count(k)) return false;
    const AccountEntry* who = a ? a : (_hosting_account ? &*_hosting_account : nullptr);
    if (who) {
      auto it = disabled_for.find(who->label);
      if (it != disabled_for.end() && it->second.count(k)) return false;
    }
    return true;
  }
  bool _is_offline(const AccountEntry& a) override { return offline.count(a.label) > 0; }
  bool _title_paused(const AccountEntry& a) override { return paused.count(a.label) > 0; }
  bool _session_running() const override { return session_running; }
  void _on_account_activated() override {}
  void _save_account_context() override { ++saves; }
  bool _start(autopilot::Mode mode, bool silent) override {
    EXPECT_TRUE(silent);
    if (on_start) on_start();
    starts.push_back({_hosting_account ? _hosting_account->label : "", std::string(autopilot::mode_name(mode))});
    return start_ok(mode);
  }
  bool _schedule_bear(const std::vector<AccountEntry>&, double) override { return bear_takes_tick; }
  std::optional<int> _take_manual_switch(double) override {
    auto m = manual_switch;
    manual_switch.reset();
    if (m) _activate_account(_hosting_accounts.at(*m));
    return m;
  }
  std::set<std::string> _skipped_tasks() override { return skipped; }
  bool _window_free(const AccountEntry&, double) override { return window_free; }
  void log(std::string_view msg) override { logs.emplace_back(msg); }
  void on_state(autopilot::RunState state, std::string_view text) override {
    states.emplace_back(autopilot::run_state_name(state), text);
    active().host_state = state;
    active().host_msg = text;
  }
  FeatureRoot _parent_root() override { return root; }
  bool _setting_auto_recover() override { return auto_recover; }
  Json _setting_recover_minutes() override { return recover_minutes; }
  Json _effective_options(const AccountEntry*) override { return options; }
  bool _sidebar_gone(std::string_view name) override { return sidebar_gone.count(std::string(name)) > 0; }
  bool _stamina_blocked(double) override { return stamina_blocked; }
  void _stamina_release() override { ++releases; }
  bool _companion_due(double) override { return companion_due; }
  bool _beast_due(double) override { return beast_due; }
  bool _lab_applicable() override { return lab_applicable; }
  bool _countdown_recheck_due() override { return countdown_recheck_due; }
  bool _sidebar_scan_due(double) override { return sidebar_scan_due; }
  void _note_standby(double) override { ++standby_notes; }
};

}  // namespace rota_engine::testing
