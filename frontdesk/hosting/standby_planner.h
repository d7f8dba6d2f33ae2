#pragma once
// The planning side of a controller: the status scan's to-do list, which
// sidebar countdowns count, the standby alarms and note, the bear rotation's
// state of an account and the daily beast's need. The rules are rota_engine's
// planner; this copies the active account's state into it and keeps what the
// standby note remembers.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autopilot/queue_item.h"
#include "diurnal_board/daily_page.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingController;

class StandbyPlanner {
 public:
  using Alarm = std::pair<std::string, double>;

  explicit StandbyPlanner(HostingController& owner) : owner_(owner) {}
  StandbyPlanner(const StandbyPlanner&) = delete;
  StandbyPlanner& operator=(const StandbyPlanner&) = delete;

  // The active account's to-do list after a status scan or sidebar rescan.
  std::vector<std::string> _planned_tasks();
  autopilot::QueueItems _timed_sidebar_items();
  void _drop_expired_item_deadlines();
  std::vector<Alarm> _slot_alarms(double now);
  bool _any_pending_due(double now);
  bool _in_standby(double now);
  std::vector<Alarm> _standby_alarms(double now);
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

 private:
  HostingController& owner_;
  std::map<std::string, std::vector<std::string>> standby_sig_;  // by account title
};

}  // namespace frontdesk::hosting
