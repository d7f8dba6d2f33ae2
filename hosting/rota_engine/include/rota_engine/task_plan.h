#pragma once
// The planning rules of hosting, once: which tasks of an account are due,
// which queued one runs next, what the page shows of each and when the
// account is in standby. Pure functions of plain facts the caller copies
// from the account's context and switches; no lock, no clock, no I/O.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/queue_item.h"
#include "autopilot/run_mode.h"
#include "diurnal_board/daily_page.h"
#include "rota_engine/account_context.h"

namespace autopilot {
struct TaskFacts;
}  // namespace autopilot

namespace rota_engine {

// What the rules read of one account at one moment.
struct PlanFacts {
  double now = 0;
  std::set<std::string, std::less<>> enabled;  // task keys switched on for the account
  std::set<std::string, std::less<>> done;     // done in their current day or slot
  std::set<std::string, std::less<>> held;     // kept back by their row's hold
  RetryTimes retry_at;                         // by key or mode
  std::vector<std::string> pending;
  Json progress = Json::object();  // the sessions' progress record
  bool stamina_blocked = false;

  // The dispatch's pass.
  std::optional<double> daily_refresh_deadline;
  double daily_done_until = 0;
  double daily_checked_at = 0;
  double gift_next = 0;
  std::optional<double> explore_claimed_at;
  bool beast_due = false;
  bool companion_due = false;                   // the stamina companion skill is ready
  std::set<std::string, std::less<>> gone;      // tasks whose sidebar entry went from the sidebar
  std::set<std::string, std::less<>> finished;  // tasks ever confirmed finished
  double explore_cycle = 32400;

  // The status scan's plan.
  autopilot::QueueItems town;
  autopilot::QueueItems wild;
  diurnal_board::DailyTaskItems daily_tasks;
  std::map<std::string, double> training_timers;
  std::vector<std::string> troops;  // the troop kinds to train
  long long donation_min = 20;

  // Standby.
  bool needs_scan = false;
  bool account_blocked = false;
  bool miner_present = false;
  bool miner_idle = false;  // its queues are full or every field is spent
};

bool plan_on(const PlanFacts& f, std::string_view key);
double plan_retry(const PlanFacts& f, std::string_view key);
// A queued key may start now: switched on and its mode's retry passed.
bool pending_due(const PlanFacts& f, std::string_view key);
bool any_pending_due(const PlanFacts& f);
// The daily claim waits until its done time and two minutes after a check.
bool daily_waits(const PlanFacts& f);
// The gift time and the task's retry both passed.
bool gifts_due(const PlanFacts& f, const autopilot::TaskFacts& row);
// A day or slot task not done in its current one, its retry passed and not held.
bool day_task_due(const PlanFacts& f, const autopilot::TaskFacts& row);

// The dispatch's pass over the to-do list: the tasks whose own time fell
// due join it (the daily list's refresh and a progress time first), the
// sweep adds the day and slot tasks, keys that may not run leave it.
struct PendingPass {
  std::vector<std::string> pending;
  std::vector<std::string> consumed;  // progress keys the pass used up
  bool daily_reset = false;           // the daily refresh deadline passed
  bool release_stamina = false;       // the stamina wait is over
  bool companion_first = false;       // the companion skill went first
};
PendingPass pass_pending(const PlanFacts& f);

// The queued task that runs now, taken off the list (a row that starts
// first goes first; a row waits while the one it waits for may start).
struct ReadyPick {
  std::vector<std::string> pending;
  std::optional<std::string> ready;
};
ReadyPick pick_ready(const PlanFacts& f);

// Whether a sidebar entry of one of the words makes the task due, as its
// row's `entry_ready` reads the entry.
bool sidebar_rule(const PlanFacts& f, const autopilot::TaskFacts& row, const std::vector<std::string>& words);

// The status scan's verdict on each switched-on task, in table order.
struct ScanVerdict {
  std::string key;
  bool due = false;
  bool stamina_wait = false;  // left out for want of stamina
  bool operator==(const ScanVerdict&) const = default;
};
std::vector<ScanVerdict> scan_plan(const PlanFacts& f);

// What the page's plan shows of a task.
enum class PlanRow { running, stamina, queued, recheck, waiting };
struct PlanRowView {
  PlanRow state = PlanRow::waiting;
  std::optional<double> check_at;  // none for a queued task or no check
};
// `check_at`: the task's next check (0: none); `running_mode`: the running session's.
PlanRowView plan_row(const PlanFacts& f, const autopilot::TaskFacts& row, double check_at,
                     std::optional<autopilot::Mode> running_mode);
// A queued task whose key and mode retries both passed.
bool plan_row_queued(const PlanFacts& f, const autopilot::TaskFacts& row);

// Nothing to do until an alarm: scanned, not blocked, intel done or waiting
// for stamina, mining full or spent and waiting, nothing queued due.
bool in_standby(const PlanFacts& f);

}  // namespace rota_engine
