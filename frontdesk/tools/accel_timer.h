#pragma once
// The system timer at 1 ms for the life of a guard, so pauses of a few
// milliseconds hold; restored on every way out. A no-op where the system
// has no such setting.

#include <functional>

namespace frontdesk::tools {

struct TimerPeriodCalls {
  std::function<unsigned(unsigned ms)> begin;  // 0: granted
  std::function<void(unsigned ms)> end;
};
// The system's calls; tests install recording ones (none restores them).
TimerPeriodCalls set_timer_period_calls(TimerPeriodCalls calls);
TimerPeriodCalls system_timer_period_calls();

class TimerPeriodGuard {
 public:
  TimerPeriodGuard();
  ~TimerPeriodGuard();
  TimerPeriodGuard(const TimerPeriodGuard&) = delete;
  TimerPeriodGuard& operator=(const TimerPeriodGuard&) = delete;
  bool granted() const { return set_; }

 private:
  TimerPeriodCalls calls_;
  bool set_ = false;
};

}  // namespace frontdesk::tools
