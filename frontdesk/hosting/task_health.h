#pragma once
// The failure back-off and the task timing of one controller: three failures
// in a row pause a task until its next refresh, and every twentieth finished
// task logs where the time went. It logs and names accounts through the kernel.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "autopilot/run_mode.h"
#include "duty_health/failure_tracker.h"
#include "duty_health/task_timer.h"

namespace frontdesk::hosting {

class HostingKernel;

class TaskHealth {
 public:
  explicit TaskHealth(HostingKernel& kernel) : kernel_(kernel) {}
  TaskHealth(const TaskHealth&) = delete;
  TaskHealth& operator=(const TaskHealth&) = delete;

  // A task's failures and timings are kept under its name: a task key, or
  // the name its run goes by (run_name).

  // The retry wait in seconds after the outcome; `record_fn`'s when set
  // (tests count the outcomes and answer the wait).
  double _record_task_result(std::string_view account_key, std::string_view task, bool ok);
  std::function<double(std::string_view account_key, std::string_view task, bool ok)> record_fn;
  // When a failure pause of the task would end: its next refresh.
  static double _failure_pause_until(std::string_view task, std::optional<double> now = std::nullopt);
  // Whether the task of the active account is paused by failures.
  bool _failure_paused(std::string_view task, std::optional<double> now = std::nullopt);
  void _record_task_timing(std::string_view account_key, std::string_view task, double seconds);
  // The label of a kept name, and of a mode.
  static std::string _task_label(std::string_view task);
  static std::string _task_label(autopilot::Mode mode);
  duty_health::FailureTracker& failure_tracker() { return failure_tracker_; }

 private:
  HostingKernel& kernel_;
  duty_health::FailureTracker failure_tracker_;
  duty_health::TaskTimer task_timer_;  // under the kernel's lock
  long long task_timer_count_ = 0;
};

}  // namespace frontdesk::hosting
