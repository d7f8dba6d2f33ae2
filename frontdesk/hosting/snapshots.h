#pragma once
// What the account table, the detail panel and the status strip read about
// the hosted accounts. Every value is a copy taken under the controller's
// state lock, so a reader never sees an object a session thread writes.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "autopilot/queue_item.h"
#include "autopilot/run_mode.h"
#include "diurnal_board/daily_page.h"
#include "hosting/presets.h"

namespace frontdesk::hosting {

struct PlanEntry {
  std::string key;
  std::string name;
  std::string state;
  std::optional<double> check_at;
  bool operator==(const PlanEntry&) const = default;
};

struct AccountSnapshot {
  std::string title;  // the display title when it was built
  std::vector<PlanEntry> task_plan;
  std::vector<std::pair<std::string, double>> alarms;
  Json profile = Json::object();
  autopilot::QueueItems town;
  autopilot::QueueItems wild;
  Json resources = Json::array();
  diurnal_board::DailyTaskItems daily_tasks;
  Json daily_progress = Json::object();
  std::map<std::string, double> training_timers;
  std::optional<double> explore_claimed_at;
  std::map<std::string, bool> completed_today;
  std::string state;
  std::string next;
  std::optional<bool> online;  // roles of multi-account windows only
  std::map<std::string, std::pair<double, std::string>> last_results;
  bool operator==(const AccountSnapshot&) const = default;
};

// Whether anything of an account was read: a profile, daily tasks, town or
// wild queues, resources (the detail panel's test of a scanned account).
bool holds_a_reading(const Json& profile, const diurnal_board::DailyTaskItems& daily_tasks,
                     const autopilot::QueueItems& town, const autopilot::QueueItems& wild, const Json& resources);

// One running session as the job list shows it.
struct JobRecord {
  std::string name;
  std::string where;
  std::string task;
  double started = 0;
  std::string title;
  bool operator==(const JobRecord&) const = default;
};

// The running session of a controller, as far as the job list reads it.
struct RunningSession {
  const void* id = nullptr;  // the session object, only compared
  autopilot::Mode mode = autopilot::Mode::none;
  bool cancelled = false;
  // The session itself, so that a later one at the same address is told apart.
  std::weak_ptr<const void> owner;
};

// (when, what) of the earliest next item.
struct NextItem {
  std::string when;
  std::string what;
  bool operator==(const NextItem&) const = default;
};

// One cell of the status strip: main value, sub line, main value colour
// (a palette name).
struct StatusCellView {
  std::string value;
  std::string sub;
  std::string color;
  bool operator==(const StatusCellView&) const = default;
};

inline constexpr const char* PLAN_RUNNING = "执行中，结束时间未知";
inline constexpr const char* PLAN_STAMINA = "等待体力复查";
inline constexpr const char* PLAN_QUEUED = "已排队，开始时间未定";
inline constexpr const char* PLAN_RECHECK = "等待复查";
inline constexpr const char* PLAN_WAITING = "等待识别或触发条件";

}  // namespace frontdesk::hosting
