#pragma once
// The planning side of a controller: the status scan's to-do list, which
// sidebar countdowns count, the standby alarms and note, the bear rotation's
// state of an account, the daily beast's need and the lab's fire crystal.
// The rules are rota_engine's planner; this copies the active account's state
// (the kernel's) into it and keeps what the standby note remembers.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autopilot/queue_item.h"
#include "diurnal_board/daily_page.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingKernel;
class SessionIntake;
class TaskHealth;
class MiningLink;
struct BooksRoot;
struct PresetOptions;

class StandbyPlanner {
 public:
  using Alarm = std::pair<std::string, double>;
  // Seconds between two sidebar scans of an account that is not on standby.
  static constexpr double _interval_sec() { return 600.0; }

  // The dispatch policy (plan facts, the pass under way, done marks, the
  // auto-join hold, blocked contexts), the controller's hooks the policy
  // reads too, the intake's stamina and countdowns, the failure pauses, the
  // miner and the main window's bear schedule.
  struct Host {
    rota_engine::RotaEngine& policy;
    std::function<bool(std::string_view key, const rota_engine::AccountEntry* account)> task_enabled;
    std::function<bool(const rota_engine::AccountEntry&)> title_paused;
    std::function<std::set<std::string>()> skipped_tasks;
    std::function<PresetOptions(const rota_engine::AccountEntry* account)> session_options;
    std::function<bool(double now)> beast_due;
    SessionIntake& intake;
    TaskHealth& health;
    MiningLink& mining;
    const BooksRoot& books;
  };
  StandbyPlanner(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  StandbyPlanner(const StandbyPlanner&) = delete;
  StandbyPlanner& operator=(const StandbyPlanner&) = delete;

  // The active account's to-do list after a status scan or sidebar rescan;
  // `planned_fn`'s when set (tests give their own).
  std::vector<std::string> _planned_tasks();
  std::function<std::vector<std::string>()> planned_fn;
  autopilot::QueueItems _timed_sidebar_items();
  void _drop_expired_item_deadlines();
  std::vector<Alarm> _slot_alarms(double now);
  bool _any_pending_due(double now);
  bool _in_standby(double now);
  // The alarms the standby note tells and the plan reads: the ones worked
  // out here, passed through `alarms_fn` when set (tests count them or stand
  // their own in).
  std::vector<Alarm> _standby_alarms(double now);
  std::function<std::vector<Alarm>(double now, std::vector<Alarm> worked_out)> alarms_fn;
  bool _sidebar_scan_due(double now);
  void _note_standby(double now);
  // The first of the local hours (plus `grace` seconds) after `now`.
  static double _next_boundary(double now, const std::vector<int>& hours, double grace = 0);

  // "off", "done", "wait" or "todo" of an account for the bear phase and slot.
  std::string _bear_state(const rota_engine::AccountEntry& account, std::string_view kind, std::string_view slot,
                          double now);

  int _beast_today_count();
  int _beast_need();
  bool _beast_due(double now);
  bool _beast_reserves_mining(std::optional<double> now = std::nullopt);
  void _summarize_daily_tasks(const diurnal_board::DailyTaskItems& items);
  std::optional<long long> _fire_crystal_level();
  // Whether the lab runs: an unread fire crystal level counts as one.
  bool lab_applicable();

 private:
  std::vector<Alarm> work_out_alarms(double now);

  HostingKernel& kernel_;
  Host host_;
  std::map<std::string, std::vector<std::string>> standby_sig_;  // by account title
};

}  // namespace frontdesk::hosting
