#include <windows.h>

#include <timeapi.h>

#include "tools/accel_timer.h"

namespace frontdesk::tools {

TimerPeriodCalls system_timer_period_calls() {
  TimerPeriodCalls c;
  c.begin = [](unsigned ms) { return static_cast<unsigned>(timeBeginPeriod(ms)); };
  c.end = [](unsigned ms) { timeEndPeriod(ms); };
  return c;
}

}  // namespace frontdesk::tools
