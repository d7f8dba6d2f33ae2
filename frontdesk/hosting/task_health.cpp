// The failure back-off and the task timing.
#include "hosting/task_health.h"

#include <algorithm>

#include "common/clock.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {

using common::clock_text;

// A task done once per refresh slot pauses until the next slot; every
// other one until midnight.
bool by_slot(std::string_view task) {
  const autopilot::TaskFacts* row = autopilot::task_facts(task);
  return row && autopilot::done_by_slot(row->done);
}

std::vector<int> slot_refresh_hours(std::string_view task) {
  if (!by_slot(task)) return {0};
  return autopilot::refresh_hours(autopilot::task_facts(task)->done);
}

}  // namespace

// ---- failure back-off ----------------------------------------------------------

double TaskHealth::_failure_pause_until(std::string_view task, std::optional<double> now) {
  const double t = now.value_or(common::now());
  return StandbyPlanner::_next_boundary(t, slot_refresh_hours(task), HostingController::REFRESH_GRACE_SECONDS);
}

double HostingController::_record_task_result(std::string_view account_key, std::string_view task, bool ok) {
  return health._record_task_result(account_key, task, ok);
}

double TaskHealth::_record_task_result(std::string_view account_key, std::string_view task, bool ok) {
  if (record_fn) return record_fn(account_key, task, ok);
  const duty_health::TaskKey key{std::string(account_key), std::string(task)};
  const double now = common::now();
  const auto outcome = failure_tracker_.record(key, ok, now, _failure_pause_until(task, now));
  if (ok) return 120;
  const std::string label = _task_label(task);
  if (outcome.just_paused) {
    const auto until = failure_tracker_.pause_end(key);
    if (by_slot(task) && until)
      kernel_.log("[错误] 任务「" + label + "」连续失败3次，本档不再重试；下次刷新(" + clock_text(*until, "%H:%M") +
                  ")自动恢复");
    else
      kernel_.log("[错误] 任务「" + label + "」连续失败3次，今天不再重试；明天自动恢复");
    return std::max(120.0, until.value_or(now) - common::now());
  }
  if (outcome.factor > 1) kernel_.log("任务「" + label + "」连续失败2次，重试间隔加倍");
  return 120.0 * outcome.factor;
}

bool TaskHealth::_failure_paused(std::string_view task, std::optional<double> now) {
  return failure_tracker_.is_paused({kernel_.active_key(), std::string(task)}, now);
}

void TaskHealth::_record_task_timing(std::string_view account_key, std::string_view task, double seconds) {
  std::vector<std::string> lines;
  {
    std::lock_guard guard(kernel_.lock());
    // The summary is read by the user: the account by its title, not its key.
    std::string name(account_key);
    for (const auto& a : kernel_.accounts())
      if (account_ckey(a) == account_key) {
        name = a.label.empty() ? a.title : a.label;
        break;
      }
    task_timer_.record(name + " · " + std::string(task), seconds);
    if (++task_timer_count_ % 20 != 0) return;
    lines = task_timer_.summary();
  }
  kernel_.log("任务耗时汇总（耗时最长在前）：");
  for (std::size_t i = 0; i < lines.size() && i < 6; ++i) kernel_.log("  " + lines[i]);
}

std::string TaskHealth::_task_label(std::string_view task) {
  if (const autopilot::TaskFacts* row = autopilot::task_facts(task)) return std::string(row->label);
  return _task_label(autopilot::mode_named(task));
}

std::string TaskHealth::_task_label(autopilot::Mode mode) {
  if (const autopilot::TaskFacts* row = autopilot::task_running(mode)) return std::string(row->label);
  if (const autopilot::ModeFacts* m = autopilot::mode_facts(mode); m && !m->label.empty()) return std::string(m->label);
  return "托管任务";
}

}  // namespace frontdesk::hosting
