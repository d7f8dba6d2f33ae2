#include "tools/accel_timer.h"

#include <mutex>

namespace frontdesk::tools {
namespace {

std::mutex calls_mutex;
TimerPeriodCalls installed;

}  // namespace

TimerPeriodCalls set_timer_period_calls(TimerPeriodCalls calls) {
  std::lock_guard<std::mutex> g(calls_mutex);
  TimerPeriodCalls prev = installed;
  installed = std::move(calls);
  return prev;
}

TimerPeriodGuard::TimerPeriodGuard() {
  {
    std::lock_guard<std::mutex> g(calls_mutex);
    calls_ = installed.begin ? installed : system_timer_period_calls();
  }
  try {
    set_ = calls_.begin && calls_.begin(1) == 0;
  } catch (...) {
    set_ = false;
  }
}

TimerPeriodGuard::~TimerPeriodGuard() {
  if (!set_ || !calls_.end) return;
  try {
    calls_.end(1);
  } catch (...) {
    // Restoring is best effort; the run is over either way.
  }
}

}  // namespace frontdesk::tools
