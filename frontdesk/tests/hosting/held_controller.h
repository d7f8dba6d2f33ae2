#pragma once
// A hosting controller built as the program builds one, held by a test
// fixture: its state and parts under the names the tests read, the calls
// handed on. The fixtures stand their fakes in through `controller.seams`.

#include <memory>
#include <utility>

#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"

// Hands a call of the fixture on to the controller's function of that name.
#define FDTEST_HAND_ON(name, to)                          \
  template <class... A>                                   \
  decltype(auto) name(A&&... a) {                         \
    return (to).name(std::forward<A>(a)...);              \
  }                                                       \
  template <class... A>                                   \
  decltype(auto) name(A&&... a) const {                   \
    return std::as_const(to).name(std::forward<A>(a)...); \
  }

namespace fdtest {

class HeldController {
  // Declared first: everything below is bound to it.
  frontdesk::hosting::BuiltController built_ = frontdesk::hosting::HostingController::build();
  // The page's coordinator over it, as the page builds one: its engines.
  std::shared_ptr<frontdesk::hosting::PageCoordinator> coordinator_ =
      std::make_shared<frontdesk::hosting::PageCoordinator>(built_);

 public:
  using HostingController = frontdesk::hosting::HostingController;
  using AccountEntry = frontdesk::hosting::AccountEntry;
  using Json = frontdesk::hosting::Json;

  HeldController() = default;
  virtual ~HeldController() = default;
  HeldController(const HeldController&) = delete;
  HeldController& operator=(const HeldController&) = delete;

  HostingController& controller = *built_.controller;
  // Its parts, as its builder holds them.
  const frontdesk::hosting::ControllerParts& parts = built_.parts;

  // ---- the dispatch state, the kernel's
  rota_engine::EngineState& state = controller.kernel().state();
  std::vector<AccountEntry>& _hosting_accounts = state.accounts;
  int& _round_robin_index = state.round_robin_index;
  std::map<long long, Json>& _shield_alerts = state.shield_alerts;
  std::map<long long, std::string>& _window_role = state.window_role;
  std::map<long long, std::string>& _window_pkg = state.window_pkg;
  std::set<std::string>& _manual_recover = state.manual_recover;
  std::map<long long, double>& _verified_at = state.verified_at;
  std::map<long long, Json>& _home_hint = state.home_hint;
  std::map<std::string, bool>& host_switches = state.switches;
  bool& host_enabled = state.enabled;
  std::optional<AccountEntry>& _hosting_account = state.active_account;
  std::map<std::string, std::shared_ptr<rota_engine::AccountContext>>& _account_contexts = state.contexts;
  // The active context; throws std::logic_error when no account is active.
  rota_engine::AccountContext& active() const { return controller.kernel().active(); }

  // ---- the controller's parts and values
  frontdesk::hosting::HostingServices& services = controller.services;
  frontdesk::hosting::EnginePool& pool = coordinator_->pool;
  frontdesk::hosting::SnapshotBook& snapshots = parts.snapshots;
  frontdesk::hosting::HostingJournal& journal = parts.journal;
  frontdesk::hosting::SessionRunner& runner = parts.runner;
  frontdesk::hosting::PauseBook& pause = parts.pause;
  frontdesk::hosting::IdentityOutcome& identities = parts.identities;
  frontdesk::hosting::PageOptions& page_options = parts.page_options;
  frontdesk::hosting::AppScan& scan = parts.scan;
  frontdesk::hosting::StandbyPlanner& planning = parts.planning;
  frontdesk::hosting::SessionIntake& intake = parts.intake;
  frontdesk::hosting::MiningLink& mining = parts.mining;
  frontdesk::hosting::DailyStateStore& daily = parts.daily;
  frontdesk::hosting::ShieldGuard& shield_guard = parts.shield_guard;
  frontdesk::hosting::BooksRoot& books_root = controller.books_root;
  frontdesk::hosting::KeepAwake& awake = parts.awake;
  frontdesk::hosting::TaskHealth& health = parts.health;
  frontdesk::hosting::WindowRoster& roster = parts.roster;
  frontdesk::hosting::TaskExceptions& exceptions = parts.exceptions;
  frontdesk::hosting::PresetBinding& binding = parts.binding;
  std::shared_ptr<frontdesk::hosting::SharedPresets>& presets = controller.kernel().presets;
  std::shared_ptr<rota_engine::HostingLogs>& host_logs = controller.kernel().logs;
  std::vector<std::string>& host_train_troops = controller.kernel().options.train_troops;
  std::string& host_call_troop = controller.kernel().options.call_troop;
  bool& host_intel_auto_claim = controller.kernel().options.intel_auto_claim;
  std::atomic<bool>& _kicked = controller._kicked;
  std::atomic<bool>& _shield_interrupted = controller._shield_interrupted;
  std::atomic<bool>& host_session_running = controller.host_session_running;
  bool& _solo = controller._solo;
  std::optional<ui_kit::Scheduler::TimerId>& _job = controller._job;
  std::optional<double>& _host_started_at = controller._host_started_at;
  std::function<bool()>& window_exists = controller.window_exists;
  std::string& _bear_slot_running = controller._bear_slot_running;

  // ---- calls
  FDTEST_HAND_ON(kernel, controller)
  FDTEST_HAND_ON(engine, controller)
  std::recursive_mutex& _state_guard() const { return controller.kernel().lock(); }
  FDTEST_HAND_ON(active_context, controller.kernel())
  FDTEST_HAND_ON(stored_context, controller.kernel())
  FDTEST_HAND_ON(_activate_account, controller.engine())
  FDTEST_HAND_ON(start_session, controller)
  FDTEST_HAND_ON(start_task, controller)
  FDTEST_HAND_ON(_start, controller.hooks())
  FDTEST_HAND_ON(_stop, controller)
  FDTEST_HAND_ON(_toggle_hosting, controller)
  FDTEST_HAND_ON(_stop_disabled_session, controller)
  FDTEST_HAND_ON(_stop_for_close, controller)
  FDTEST_HAND_ON(_close_controller, controller)
  FDTEST_HAND_ON(_init_window_roles, controller)
  FDTEST_HAND_ON(_set_intel_auto_claim, controller)
  FDTEST_HAND_ON(_apply_switches, controller)
  FDTEST_HAND_ON(_set_call_troop, controller)
  std::uint64_t page_revision() const { return controller.kernel().revision(); }
  void _page_changed() { controller.kernel().changed(); }
  FDTEST_HAND_ON(account_block, controller)
  // One pass of the page's housekeeping, the coordinator's.
  frontdesk::hosting::PageView _page_pass_before_render() { return coordinator()._page_pass_before_render(); }
  // Spelt out where a test hands a braced list on.
  void install_entries(const std::vector<frontdesk::hosting::HostedEntry>& entries) {
    controller.install_entries(entries);
  }
  FDTEST_HAND_ON(window_roles, controller.kernel())
  FDTEST_HAND_ON(host_session, controller)
  FDTEST_HAND_ON(_live_engines, controller)
  FDTEST_HAND_ON(_live_engines_threadsafe, controller)
  FDTEST_HAND_ON(_persist_daily_state, daily)
  FDTEST_HAND_ON(_record_task_result, health)
  FDTEST_HAND_ON(_start_guard_watch, shield_guard)
  FDTEST_HAND_ON(_kick_shield_schedule, controller)
  FDTEST_HAND_ON(_interrupt_for_shield, controller)
  FDTEST_HAND_ON(guard_running, controller)
  FDTEST_HAND_ON(shield_alert_times, controller.kernel())
  FDTEST_HAND_ON(_keep_awake, controller)
  FDTEST_HAND_ON(_remember_home, controller)
  void _on_roles_found(const AccountEntry& account, const frontdesk::hosting::RoleList& roles,
                       std::optional<frontdesk::hosting::ProfileRecord> profile = std::nullopt) {
    controller._on_roles_found(account, roles, std::move(profile));
  }
  void _log_for_window(std::string_view title, std::string_view msg) { journal._say(std::string(title), msg, false); }
  FDTEST_HAND_ON(_finish_beast, controller)
  // The account part of the failure, snapshot and pause keys.
  std::string _account_key() const { return controller.kernel().active_key(); }
  // The dispatch policy's hooks, as the policy calls them.
  FDTEST_HAND_ON(_ckey, controller.hooks())
  FDTEST_HAND_ON(_is_offline, controller.hooks())
  FDTEST_HAND_ON(_title_paused, controller.hooks())
  bool _schedule_bear(const std::vector<AccountEntry>& accounts, double now) {
    return controller.hooks()._schedule_bear(accounts, now);
  }
  FDTEST_HAND_ON(_take_manual_switch, controller.hooks())
  FDTEST_HAND_ON(log, controller.hooks())
  FDTEST_HAND_ON(on_state, controller.hooks())
  // The hooks whose readings are a part's: asked of that part.
  FDTEST_HAND_ON(_sidebar_scan_due, planning)
  FDTEST_HAND_ON(_note_standby, planning)
  FDTEST_HAND_ON(_beast_due, planning)
  bool _lab_applicable() { return planning.lab_applicable(); }
  bool _sidebar_gone(std::string_view name) { return intake.sidebar_gone(name); }
  bool _companion_due(double now) { return intake.companion_due(now); }
  bool _countdown_recheck_due() { return intake.countdown_recheck_due(); }
  void _stamina_release() { intake.stamina_release(); }

  // The page's coordinator over this controller; a page built for the
  // controller takes this one.
  frontdesk::hosting::PageCoordinator& coordinator() { return *coordinator_; }
  const std::shared_ptr<frontdesk::hosting::PageCoordinator>& shared_coordinator() const { return coordinator_; }

  // The controller as a pool or a status view takes one, kept alive by its holder.
  static std::shared_ptr<HostingController> shared(const std::shared_ptr<HeldController>& holder) {
    return std::shared_ptr<HostingController>(holder, &holder->controller);
  }
  // The same with its parts, as a page or the dialogs' parts take it.
  static frontdesk::hosting::BuiltController built(const std::shared_ptr<HeldController>& holder) {
    return {shared(holder), holder->parts};
  }

 protected:
  // Ends the controller before the fakes its seams read go: call it first
  // in a fixture's destructor.
  void end_controller() {
    coordinator_.reset();
    built_.controller.reset();
  }
};

}  // namespace fdtest
