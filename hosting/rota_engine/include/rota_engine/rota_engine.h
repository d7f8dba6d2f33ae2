#pragma once
// The dispatch policy of multi-account hosting and the per-account clocks it
// runs on. The hosting controller holds a RotaEngine over its state and gives
// it the Hooks it calls back. Every read and write of an account's state
// happens under the state lock, which session callbacks on worker threads
// take too.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/run_mode.h"
#include "rota_engine/account_context.h"
#include "rota_engine/account_entry.h"
#include "rota_engine/feature_checks.h"
#include "rota_engine/task_plan.h"

namespace autopilot {
enum class DoneBy;
struct TaskFacts;
}  // namespace autopilot

namespace rota_engine {

// The state the dispatch policy works on and the lock that guards it. The
// hosting kernel owns it; a bare engine (the policy's tests) owns its own.
struct EngineState {
  mutable std::recursive_mutex lock;
  std::vector<AccountEntry> accounts;
  int round_robin_index = -1;
  int same_account_streak = 0;
  std::map<long long, Json> shield_alerts;
  std::map<long long, std::string> window_role;
  std::map<long long, std::string> window_pkg;
  std::set<std::string> manual_recover;
  std::map<long long, double> verified_at;
  std::map<long long, Json> home_hint;
  std::map<std::string, bool> switches;
  bool enabled = false;
  std::optional<AccountEntry> active_account;
  std::map<std::string, std::shared_ptr<AccountContext>> contexts;
  // The active account's context; none before an account was activated.
  std::shared_ptr<AccountContext> active;
};

class RotaEngine {
 public:
  static constexpr double REFRESH_GRACE_SECONDS = 120;
  static constexpr double EMPTY_RECHECK_WINDOW = 900;
  static constexpr double EMPTY_RECHECK_DELAY = 300;
  static constexpr int EMPTY_RECHECK_MAX = 2;
  static constexpr int SAME_ACCOUNT_LIMIT = 4;
  static constexpr double STANDBY_RESCAN = 3600;
  static constexpr double EXPLORE_CYCLE = 32400;
  static constexpr double ALLIANCE_HELP_INTERVAL = 120;
  static constexpr double ROLE_VERIFY_INTERVAL = 1800;

  // What the policy asks of its controller.
  class Hooks {
   public:
    virtual ~Hooks() = default;
    // Called with the state lock held: none may wait for a session thread.
    virtual std::string _ckey(const AccountEntry& account) const = 0;
    // `account` none: the active account.
    virtual bool _task_enabled(std::string_view key, const AccountEntry* account) = 0;
    virtual bool _is_offline(const AccountEntry& account) = 0;
    virtual bool _title_paused(const AccountEntry& account) = 0;
    virtual bool _session_running() const = 0;
    // After a swap: the account's preset and the page's render signatures.
    virtual void _on_account_activated() = 0;
    // The context is shared, so saving only refreshes the account's table snapshot.
    virtual void _save_account_context() = 0;
    // Before another account becomes active: the outgoing one's snapshot is
    // taken now, while its context is still the active one.
    virtual void _hand_over_account() { _save_account_context(); }
    virtual bool _start(autopilot::Mode mode, bool silent) = 0;
    virtual bool _schedule_bear(const std::vector<AccountEntry>& accounts, double now) = 0;
    virtual std::optional<int> _take_manual_switch(double now) = 0;
    virtual std::set<std::string> _skipped_tasks() = 0;
    virtual bool _window_free(const AccountEntry& account, double now) = 0;
    virtual void log(std::string_view msg) = 0;
    virtual void on_state(autopilot::RunState state, std::string_view text) = 0;
    virtual FeatureRoot _parent_root() = 0;
    virtual bool _setting_auto_recover() = 0;
    // The raw recovery-minutes setting; null when missing.
    virtual Json _setting_recover_minutes() = 0;
    // The account's effective options (its preset over the page's switches).
    virtual Json _effective_options(const AccountEntry* account) = 0;
    virtual bool _sidebar_gone(std::string_view name) = 0;
    virtual bool _stamina_blocked(double now) = 0;
    virtual void _stamina_release() = 0;
    virtual bool _companion_due(double now) = 0;
    virtual bool _beast_due(double now) = 0;
    virtual bool _lab_applicable() = 0;
    virtual bool _countdown_recheck_due() = 0;
    virtual bool _sidebar_scan_due(double now) = 0;
    virtual void _note_standby(double now) = 0;
  };

  // A bare engine with a state of its own.
  explicit RotaEngine(Hooks& hooks);
  // The engine works on `state`; both outlive it.
  RotaEngine(EngineState& state, Hooks& hooks);
  ~RotaEngine();
  RotaEngine(const RotaEngine&) = delete;
  RotaEngine& operator=(const RotaEngine&) = delete;

  std::recursive_mutex& _state_guard() const { return state_.lock; }
  // The state the policy works on; read and written under `_state_guard()`.
  EngineState& state() const { return state_; }
  // The active context; throws std::logic_error when no account is active.
  AccountContext& active() const;

  // ---- account contexts ---------------------------------------------------
  // The active account's context; none before an account was activated.
  std::shared_ptr<AccountContext> active_context() const;
  // The stored context of an account; none when it was never activated.
  std::shared_ptr<AccountContext> stored_context(const AccountEntry& account) const;
  // Makes the account active: the outgoing context is saved and the incoming
  // one (new with all defaults the first time) becomes the active pointer.
  // Throws std::runtime_error while a session runs.
  void _activate_account(const AccountEntry& account);
  bool _context_blocked(const AccountEntry& account) const;
  // Records an attack alert from the shield guard thread.
  void add_shield_alert(long long hwnd, Json alert);

  // ---- refresh slots ------------------------------------------------------
  // Keys of the time `grace` seconds before `now` (none: the current time).
  static SlotKey call_day_at(double now, double grace = REFRESH_GRACE_SECONDS);
  static SlotKey intel_slot_at(double now, double grace = REFRESH_GRACE_SECONDS);
  static SlotKey journey_slot_at(double now, double grace = REFRESH_GRACE_SECONDS);
  static SlotKey feast_slot_at(double now);
  SlotKey _call_day(std::optional<double> now) const;
  SlotKey _intel_refresh_slot(std::optional<double> now) const;
  SlotKey _journey_refresh_slot(std::optional<double> now) const;
  SlotKey _feast_slot(std::optional<double> now) const;
  // A slot function by name; an unknown name throws std::invalid_argument.
  SlotKey _eval_slot(std::string_view name, std::optional<double> now = std::nullopt) const;
  // The feast slot that counts as current, the previous one for 120 s after a refresh.
  SlotKey _feast_active_slot(std::optional<double> now = std::nullopt) const;
  bool _arena_cache_exhausted(std::optional<double> now = std::nullopt) const;
  // The day or slot a done mark under this rule must equal to count; empty
  // for a task that is never done.
  SlotKey _done_slot(autopilot::DoneBy rule, double now) const;
  // Whether the active account did the task in its current day or slot.
  bool _task_done(std::string_view key, double now) const;
  // Seconds since the latest of the local hours at or before `now`
  // (midnight plus h hours, also on a daylight-saving day); infinity for none.
  static double _since_last_boundary(double now, const std::vector<double>& hours);
  // 0: accept the empty result; n > 0: the n-th recheck of the slot is booked.
  int _defer_empty_near_boundary(const std::string& key, const SlotKey& slot_id, const std::vector<double>& hours,
                                 std::optional<double> now = std::nullopt);
  void _clear_empty_recheck(const std::string& key);

  // ---- auto-join reservation, transient blocks ------------------------------
  SlotKey _autojoin_day(std::optional<double> now = std::nullopt) const;
  // March queues kept free for the alliance auto-join rally, 0 to 6.
  int _autojoin_reserve(const AccountEntry* account = nullptr);
  bool _mining_blocked_by_autojoin();
  // Blocks the active account with a delay that doubles up to its cap;
  // none: the delay from the recovery-minutes setting.
  void _block_transient(std::optional<long long> base_delay = std::nullopt);
  void _recover_account();

  // ---- dispatch -------------------------------------------------------------
  // Starts at most one session: a shield alert, the bear hunt, a manual role
  // switch, then one account of the round robin.
  void _schedule_accounts();
  // The mode to start for the active account, or none.
  std::optional<autopilot::Mode> _plan_account_task(double now, bool offline);
  // The row's hold rule (a closed lab, the auto-join queues, a spent arena) keeps it out of the plan.
  bool _task_held(const autopilot::TaskFacts& row, double now);
  // The active account's switches, done marks, holds, retries, list and
  // timers as the planning rules read them; `full` false: only the list,
  // its keys' switches and the retries (what a due check of the list reads).
  PlanFacts _plan_facts(double now, bool full = true);
  // The full facts of the planning pass under way at `now` (the pass's own
  // when nothing changed since it built them, else built once for the rest
  // of the pass); outside a pass, built fresh. Call it with the state lock
  // held: the facts stand until the lock is let go or the next call.
  const PlanFacts& _pass_plan_facts(double now);
  // The pass's standby verdict once a hook worked it out; none outside a pass.
  std::optional<bool>* _pass_standby(double now);

 private:
  // The controller's attributes the policy works on, in `state_`.
  std::vector<AccountEntry>& _hosting_accounts;
  int& _round_robin_index;
  int& _same_account_streak;
  std::map<long long, Json>& _shield_alerts;
  std::map<long long, std::string>& _window_role;
  std::map<long long, std::string>& _window_pkg;
  std::set<std::string>& _manual_recover;
  std::map<long long, double>& _verified_at;
  std::map<long long, Json>& _home_hint;
  std::map<std::string, bool>& host_switches;
  bool& host_enabled;
  std::optional<AccountEntry>& _hosting_account;
  std::map<std::string, std::shared_ptr<AccountContext>>& _account_contexts;

 private:
  // What one planning pass worked out, for the hooks it calls (the sidebar
  // due check and the standby note each ask whether the account is in standby).
  struct PlanPass {
    double now = 0;
    const PlanFacts* facts = nullptr;
    std::optional<PlanFacts> rebuilt;
    std::optional<bool> standby;
  };
  class PassScope;

  RotaEngine(std::unique_ptr<EngineState> own, Hooks& hooks);

  Hooks& hooks_;
  std::unique_ptr<EngineState> own_state_;  // set for a bare engine only
  EngineState& state_;
  std::recursive_mutex& state_guard_;
  std::shared_ptr<AccountContext>& ctx_;
  PlanPass* pass_ = nullptr;
  std::optional<PlanFacts> loose_facts_;
};

}  // namespace rota_engine
