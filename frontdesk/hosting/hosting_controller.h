#pragma once
// The hosting controller: multi-account hosting without widgets. Its
// dispatch policy is the RotaEngine it holds; the automation window's
// coordinator holds one for the page and lends it its engines, and in
// concurrent mode each emulator window has a headless one.
// The services it reaches outside (channels, OCR, sessions, the main window's
// settings) come in HostingServices; tests give fakes. Its parts are private:
// a holder of the controller reaches its public face, and only the code that
// builds one (`build`) is handed the parts (ControllerParts).

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <stop_token>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
#include "duty_health/failure_tracker.h"
#include "duty_health/task_timer.h"
#include "hosting/hosting_tables.h"
#include "hosting/identity_outcome.h"
#include "hosting/keep_awake.h"
#include "hosting/mining_link.h"
#include "hosting/page_options.h"
#include "hosting/pause_book.h"
#include "hosting/presets.h"
#include "hosting/role_identity.h"
#include "humanize/human_channel.h"
#include "hosting/snapshots.h"
#include "hosting/windows_entries.h"
#include "hosting/windows_scan.h"
#include "rota_engine/account_context.h"
#include "rota_engine/hosting_logs.h"
#include "rota_engine/rota_engine.h"
#include "hosting/session_link.h"
#include "hosting/shield_guard.h"
#include "hosting/task_health.h"
#include "hosting/daily_state_store.h"
#include "hosting/books_root.h"
#include "hosting/controller_parts.h"
#include "hosting/controller_seams.h"
#include "hosting/hosting_journal.h"
#include "hosting/hosting_kernel.h"
#include "hosting/window_roster.h"
#include "hosting/session_intake.h"
#include "hosting/engine_pool.h"
#include "hosting/preset_binding.h"
#include "hosting/session_runner.h"
#include "hosting/account_view.h"
#include "hosting/app_scan.h"
#include "hosting/snapshot_book.h"
#include "hosting/standby_planner.h"
#include "hosting/task_exceptions.h"
#include "runtime/daily_state.h"

namespace frontdesk::hosting {

using rota_engine::AccountEntry;

class HostingController {
  // Declared first: every part below is given it.
  std::unique_ptr<HostingKernel> kernel_;
  // The dispatch policy over the kernel's state; its hooks come back to this
  // controller's functions of the same names.
  class EngineHooks;
  std::unique_ptr<EngineHooks> engine_hooks_;
  std::unique_ptr<rota_engine::RotaEngine> engine_;
  explicit HostingController(std::unique_ptr<HostingKernel> kernel);

  // The policy's calls this controller's own code makes; outside code asks
  // the kernel or the engine.
  std::recursive_mutex& _state_guard() const { return engine_->_state_guard(); }
  std::shared_ptr<rota_engine::AccountContext> active_context() const { return engine_->active_context(); }
  std::shared_ptr<rota_engine::AccountContext> stored_context(const AccountEntry& account) const {
    return engine_->stored_context(account);
  }
  void _page_changed() { kernel_->changed(); }

 public:
  static constexpr double DAILY_STATE_KEEP = frontdesk::DAILY_STATE_KEEP;

  // The state every part shares.
  HostingKernel& kernel() const { return *kernel_; }
  // The dispatch policy.
  rota_engine::RotaEngine& engine() const { return *engine_; }

  // The policy's hooks as the policy calls them (`EngineHooks`).
  rota_engine::RotaEngine::Hooks& hooks() const;
  // The policy's times, under this controller's names.
  static constexpr double REFRESH_GRACE_SECONDS = rota_engine::RotaEngine::REFRESH_GRACE_SECONDS;
  static constexpr double ROLE_VERIFY_INTERVAL = rota_engine::RotaEngine::ROLE_VERIFY_INTERVAL;
  static constexpr double EXPLORE_CYCLE = rota_engine::RotaEngine::EXPLORE_CYCLE;

  // True for a windowless engine of concurrent mode.
  bool _solo = false;
  // Set while a session of this controller runs; account swaps are refused then.
  std::atomic<bool> host_session_running{false};

 private:
  // Each entry's role record and game account id; the identity outcomes.
  IdentityOutcome identities{*kernel_, identity_host()};

 public:
  // After a run that had to start the account's app: what runs in the window now.
  void _note_app_switch(const autopilot::SessionResult& result, autopilot::Mode mode);

  // ==== session start, engines, switches and tick (engines) ====
  HostingController();
  ~HostingController();
  HostingController(const HostingController&) = delete;
  HostingController& operator=(const HostingController&) = delete;
  // A new controller and its parts, for the code that builds and wires one.
  static BuiltController build();

  // Whether hosting is paused as a whole (the page's 暂停).
  bool paused() const;
  // The page's hosting log lines, oldest first.
  std::vector<std::string> log_lines() const;
  // Waits up to `limit_seconds` for the running session's thread; false: still running.
  bool join_session(double limit_seconds);
  // Asks the running session to stop, then waits as `join_session` does.
  bool stop_and_join(double limit_seconds);

  // Main window, emulator, OCR and session; set before the first start.
  HostingServices services;
  // Tests' answers for the hooks; each set one is asked first.
  using Seams = ControllerSeams;
  Seams seams;
  // The page's log buffer (the kernel's), which its engines write into too.
  std::shared_ptr<rota_engine::HostingLogs>& host_logs = kernel_->logs;

  // An engine's accounts, switches and options, as the page hands them over.
  struct EngineSetup {
    std::vector<AccountEntry> accounts;
    std::map<std::string, bool> switches;
    PresetOptions options;
  };

 private:
  // The presets and each account's binding to one.
  PresetBinding binding{*kernel_, binding_host()};

 public:
  // The page's engines, one per window, and the preflight worker: the pool
  // of the page's coordinator, lent for its life (to one controller); none
  // for an engine or a controller without a page. Any thread: a caller's
  // copy keeps the pool whole when the page goes meanwhile.
  std::shared_ptr<EnginePool> page_pool() const;
  void attach_page_pool(const std::shared_ptr<EnginePool>& pool);
  void detach_page_pool();

  // ---- session start (true: a thread runs; false: refused; none: nothing to start)
  std::optional<bool> start_session(autopilot::Mode mode, bool silent = false, bool inspect_only = false);
  // The same for a task's row, which need not be the task table's.
  std::optional<bool> start_task(const autopilot::TaskFacts& row, bool silent = false);
  // The running session; `seams.host_session` stands a test's in.
  std::shared_ptr<HostedSession> host_session() const;
  // A session or an account scan drives the window: nothing else may start.
  bool session_or_scan() const;

 private:
  // The session thread: its outcomes come back through `runner_sink`.
  SessionRunner runner{runner_sink()};

 public:
  // ---- engines (the list and its steps are the page pool's)
  // The pool's list; `seams.live_engines` stands a test's engines in.
  std::vector<std::shared_ptr<HostingController>> _live_engines() {
    if (seams.live_engines) return seams.live_engines();
    const auto pool = page_pool();
    return pool ? pool->_live_engines() : std::vector<std::shared_ptr<HostingController>>{};
  }
  std::vector<std::shared_ptr<HostingController>> _live_engines_threadsafe() const {
    if (seams.live_engines) return seams.live_engines();
    const auto pool = page_pool();
    return pool ? pool->_live_engines_threadsafe() : std::vector<std::shared_ptr<HostingController>>{};
  }
  void _stop();
  void _toggle_hosting();
  void _init_window_roles();
  void _set_call_troop(std::string_view label);
  void _stop_disabled_session();
  // Ends this controller's loop and marks it closed.
  void _close_controller();
  // For the page's pool: whether this engine's window still exists, its
  // outgoing account's snapshot now, and taking its accounts at the start.
  bool window_alive() const { return _exists(); }
  void hand_over_account() { _hand_over_account(); }
  void start_engine(const EngineSetup& setup) { init_engine(setup); }

  // ---- hide and close (the page's loop and view are its coordinator's)
  // Whether an account is blocked and its recovery planned, read under the
  // state lock (the page shows them, the session thread writes them).
  struct AccountBlock {
    bool blocked = false;
    bool recover_planned = false;
  };
  AccountBlock account_block(const AccountEntry& account) const;
  // Hands a running session to the main window's closing set, stops hosting
  // and closes the engines.
  void _stop_for_close();
  // Closes this controller for good: switches off, stopped, marked closed.
  void _on_close();
  // Writes a switch value into the page and its engines (or the active preset).
  void _apply_switches(const std::vector<std::string>& keys, bool on);
  void _set_intel_auto_claim(bool enabled);
  // A hosting log line written for the page's widgets.
  void log_line(std::string_view msg) { log(msg); }
  bool _closed = false;
  std::atomic<bool> _kicked{false};
  std::optional<ui_kit::Scheduler::TimerId> _job;
  // Page only: whether its window still exists (none: a controller without one).
  std::function<bool()> window_exists;
  autopilot::RunState run_state_seen() const;
  // The same state by its name, as a trail prints it.
  std::string host_state_seen() const;
  // Whether hosting is switched on for this controller.
  bool host_enabled_seen() const;

 protected:
  // The setting 「故障自动恢复」 as read from the main window (books' hook).
  bool auto_recover_setting();

 private:
  struct StartPlan;
  // Engine mode: takes the accounts, activates each, runs the first tick.
  void init_engine(const EngineSetup& setup);
  void _engine_tick();
  bool _exists() const;
  bool _mode_enabled(autopilot::Mode mode);
  // The wake of newly enabled scan switches.
  static void _wake_enabled_switches(HostingController& host, const std::vector<std::string>& keys);
  // Which accounts of a host a wake of these keys reaches (empty keys: none).
  static std::vector<AccountEntry> _wake_targets(HostingController& host, const std::vector<std::string>& keys,
                                                 bool* host_wide);
  SessionRunner::Sink runner_sink();
  static std::string _task_key_for_mode(autopilot::Mode mode) { return task_key_for_mode(mode); }
  std::optional<bool> start_checks(autopilot::Mode mode, bool silent);
  std::optional<bool> start_run(autopilot::Mode mode, const autopilot::TaskFacts* row, bool silent, bool inspect_only);
  void hand_over_options(HostedSession& session, autopilot::Mode mode, bool inspect_only, const AccountEntry& account,
                         const std::string& title);
  void apply_outcome(HostedSession& session, autopilot::Mode mode, double started,
                     const std::optional<rota_engine::SlotKey>& call_day,
                     const std::optional<rota_engine::SlotKey>& slot);
  void release_session(const std::shared_ptr<HostedSession>& session, autopilot::Mode mode, const std::string& title);
  // Runs one of the row's rules (its outcome, what it keeps) on the account
  // through a `RowBook`.
  struct RowBook;
  void apply_task_rule(HostedSession& session, const autopilot::TaskFacts& row, autopilot::TaskOutcome rule,
                       const std::optional<rota_engine::SlotKey>& call_day,
                       const std::optional<rota_engine::SlotKey>& slot);
  void finish_bear_prep();
  void scan_failed(autopilot::Mode mode);
  void scan_planned(HostedSession& session, autopilot::Mode mode);
  void kicked_offline();
  void record(std::string_view doing, std::exception_ptr error);
  void arm_tick();
  void warn(const std::string& text, bool main_window);
  std::string closing_reason();
  void engine_switch_on();
  std::optional<std::string> probe_foreground(long long hwnd);
  std::vector<long long> app_slot_windows() const;
  void apply_window_roles(const std::map<long long, std::optional<std::string>>& fg_by_hwnd);
  std::size_t window_count_limit() const;

  // The page pool's engine hosting the account of this context key; none without one.
  std::shared_ptr<HostingController> page_engine(std::string_view ckey) const;
  mutable std::mutex page_pool_lock_;  // taken alone: held while no other lock is
  std::weak_ptr<EnginePool> page_pool_;
  std::shared_ptr<HostedSession> host_session_;
  std::map<std::string, Json> beast_cleared_;  // by context key
  // Timers and posted jobs hold a weak reference: none runs on a dead controller.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

 public:
  // ==== end of session start, engines, switches and tick ====

  // ==== callbacks, bookkeeping, daily state, planning, alarms, guard (books) ====
  // Everything below reads and writes the active account under the state
  // lock; the daily state file's lock is only ever taken after it.
  static constexpr std::string_view NO_WINDOW_TITLE = HostingKernel::NO_WINDOW_TITLE;
  static constexpr double STAMINA_WAIT_BEAST = 7200;
  static constexpr double NO_BEAST_COOLDOWN = 600;

  using BooksRoot = hosting::BooksRoot;
  BooksRoot books_root;

 private:
  // ---- log lines and error snapshots ----
  HostingJournal journal{*kernel_, journal_host()};

  void _log_for_window(std::string_view title, std::string_view msg);
  // The account part of the failure, snapshot and pause keys: the active
  // account's context key, "未选窗口" without one.
  std::string _account_key() const { return kernel_->active_key(); }

  // ---- failure back-off and task timing ----
  TaskHealth health{*kernel_};
  // Where a finished session's outcome meets the back-off (`health`'s).
  double _record_task_result(std::string_view account_key, std::string_view task, bool ok);

  // ---- mining interlocks, settings and the mining page's channel ----
  MiningLink mining{*kernel_, mining_host()};

  // ---- session callbacks, stamina and countdowns ----
  SessionIntake intake{*kernel_, intake_host()};

  // ---- daily state, donation memory, role lists ----
  DailyStateStore daily{*kernel_, daily_host()};
  // Where a finished session saves the day's marks (`daily`'s).
  void _persist_daily_state();

 public:
  void _on_roles_found(const AccountEntry& account, const RoleList& roles,
                       std::optional<ProfileRecord> profile = std::nullopt);

  void _finish_beast(const autopilot::SessionResult& result, const rota_engine::SlotKey& call_day);

 private:
  // ---- planning, standby, alarms, the bear rotation's and the beast's state ----
  StandbyPlanner planning{*kernel_, planning_host()};

 public:
  using Alarm = StandbyPlanner::Alarm;
  // The slot of the last bear launch; the outcome copies it into the done marks.
  std::string _bear_slot_running;

  // ---- home hint, keep-awake ----
  // (confirmation time on the monotonic clock, home lines) of a finished session's window.
  void _remember_home(HostedSession& session);
  // Renews the keep-awake request while this controller, a session, an
  // engine or the beast runner is busy.
  void _keep_awake();

 private:
  KeepAwake awake;

  // ---- pause and manual role switches ----
  PauseBook pause{*kernel_, pause_host()};

  // ---- shield guard ----
  // The guard thread and its state; started and stopped with hosting.
  ShieldGuard shield_guard{guard_host()};
  void _start_guard_watch();

 public:
  std::atomic<bool> _shield_interrupted{false};
  // The page's view of the guard.
  bool guard_running() const { return shield_guard.guard_running(); }
  void _interrupt_for_shield(long long hwnd);
  void _kick_shield_schedule();

 private:
  ShieldGuard::Host guard_host();
  HostingJournal::Host journal_host();
  DailyStateStore::Host daily_host();
  IdentityOutcome::Host identity_host();
  MiningLink::Host mining_host();
  TaskExceptions::Host exceptions_host();
  // This controller as a change of the exceptions or a pause reaches it; `keep` holds it.
  TaskExceptions::Reach exceptions_reach(std::shared_ptr<void> keep);
  PauseBook::Host pause_host();
  PauseBook::Reach pause_reach(std::shared_ptr<void> keep);
  PresetBinding::Host binding_host();
  PresetBinding::Reach binding_reach(std::shared_ptr<void> keep);
  SnapshotBook::Host snapshots_host();
  SnapshotBook::Reach snapshots_reach(std::shared_ptr<void> keep);
  SessionIntake::Host intake_host();
  StandbyPlanner::Host planning_host();
  PageOptions::Host page_options_host();
  PageOptions::Reach page_options_reach(std::shared_ptr<void> keep);
  void _raise_shield_alert(long long hwnd, const std::string& label, const std::string& message);

 public:
  // ==== end of callbacks, bookkeeping, daily state, planning, alarms, guard ====

 private:
  // ==== window choice, saved apps, exceptions, snapshots (windows) ====
  WindowRoster roster{*kernel_, roster_host()};

 public:
  // Waiting role lists by window handle, in the order they were queued.
  std::vector<std::pair<long long, WindowRecord>> _pending_roles;
  std::optional<double> _host_started_at;

  // Replaces the hosted entries, each with a fresh context; the first is active.
  void install_entries(const std::vector<HostedEntry>& entries);

 private:
  // ---- task exceptions
  TaskExceptions exceptions{*kernel_, exceptions_host()};

 public:
  // What the busy checks read of the main window.
  rota_engine::FeatureRoot feature_root() { return _parent_root(); }

  // ---- role-list changes while hosting runs
  void _queue_role_change(const WindowRecord& window);
  void _apply_role_changes();
  std::vector<HostedEntry> _account_table_entries();
  bool _account_list_pending(long long hwnd, const AccountEntry& account);

 private:
  // ---- sub-account scan, snapshots and the status strip
  AppScan scan{*kernel_, scan_host()};
  SnapshotBook snapshots{*kernel_, snapshots_host()};

 public:
  // The running session as the jobs and the snapshot read it; none when idle.
  std::optional<RunningSession> host_session_view() const;

 private:
  WindowRoster::Host roster_host();
  AppScan::Host scan_host();
  void apply_window_change(long long hwnd, const WindowRecord& window, const std::optional<std::string>& active);

 public:
  // ==== end of window choice, saved apps, exceptions, snapshots ====

  // ==== page-facing state: presets, options, switch notes (page) ====
  using PageNotice = PresetBinding::PageNotice;
  using PresetChange = PresetBinding::PresetChange;

  // The quiet seconds after a shield outcome; none: the attack protection's
  // table, a few seconds while the glow stays so an unanswered attack is tried again.
  std::function<double(const std::optional<std::string>& result, bool glow)> shield_quiet_seconds;

  // Whether the task runs for the account (its preset and exceptions count).
  bool task_enabled_for(std::string_view key, const AccountEntry& account) { return _task_enabled(key, &account); }
  // Whether the page's options have the task switch on.
  bool host_switch_on(std::string_view key) const { return kernel_->switch_on(key); }
  void _on_shield_toggle(bool enabled);
  // The attack-protection settings, a new record on each call.
  Json _shield_settings() const;

 private:
  // The page's option dialogs, shop-buy statistics and switch notes.
  PageOptions page_options{*kernel_, page_options_host()};

 public:
  // Online marks of the account's window in the snapshots.
  void _set_online(const AccountEntry& account);
  std::string _next_text();
  // The same text from the standby alarms already worked out for `now`.
  std::string _next_text(double now, const std::vector<StandbyPlanner::Alarm>& alarms);
  // Outcomes of finished sessions, on the session thread.
  void _finish_shield(const autopilot::SessionResult& result);

  // ==== end of page-facing state ====

 private:
  // The dispatch policy's hooks (`EngineHooks` hands them on; `hooks()` is
  // where outside code calls them).
  // The active context; throws std::logic_error when no account is active.
  rota_engine::AccountContext& active() const { return engine_->active(); }
  std::string _ckey(const AccountEntry& account) const;
  bool _task_enabled(std::string_view key, const AccountEntry* account);
  bool _is_offline(const AccountEntry& account);
  bool _title_paused(const AccountEntry& account);
  bool _session_running() const;
  void _on_account_activated();
  void _save_account_context();
  void _hand_over_account();
  bool _start(autopilot::Mode mode, bool silent);
  bool _schedule_bear(const std::vector<AccountEntry>& accounts, double now);
  std::optional<int> _take_manual_switch(double now);
  std::set<std::string> _skipped_tasks();
  bool _window_free(const AccountEntry& account, double now);
  void log(std::string_view msg);
  void on_state(autopilot::RunState state, std::string_view text);
  rota_engine::FeatureRoot _parent_root();
  bool _setting_auto_recover();
  Json _setting_recover_minutes();
  Json _effective_options(const AccountEntry* account);
  bool _sidebar_gone(std::string_view name);
  bool _stamina_blocked(double now);
  void _stamina_release();
  bool _companion_due(double now);
  bool _beast_due(double now);
  bool _lab_applicable();
  bool _countdown_recheck_due();
  bool _sidebar_scan_due(double now);
  void _note_standby(double now);
  // `planning`'s; its `planned_fn` is where tests stand their own in.
  std::vector<std::string> _planned_tasks();
  // `planning`'s; its `alarms_fn` is where tests stand their own in.
  std::vector<Alarm> _standby_alarms(double now);

  std::string _hosting_title() const;
  void _activate_account(const AccountEntry& account) { engine_->_activate_account(account); }
  void _sync_engine_options();

  // The option attributes as one record and back; the caller holds the state lock.
  PresetOptions host_options() const;
  void set_host_options(const PresetOptions& o);
  std::string activated_key_;  // the context key of the last activation
  ControllerParts parts_();
  // What the page's pool reads of this controller.
  EnginePool::Host pool_host();
};

// Tells a new session which app its account lives in and, for one app of
// several, which others of the window (`saved_packages`, in saved order) to close.
void bind_app(autopilot::SessionOptions& session, const AccountEntry& account,
              const std::vector<std::string>& saved_packages);

// The label of a task key; none for a key not in TASKS.
std::optional<std::string_view> task_label(std::string_view key);

}  // namespace frontdesk::hosting
