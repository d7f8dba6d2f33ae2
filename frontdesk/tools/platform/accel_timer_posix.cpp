#include "tools/accel_timer.h"

namespace frontdesk::tools {

// POSIX sleeps already have a fine resolution.
TimerPeriodCalls system_timer_period_calls() { return {}; }

}  // namespace frontdesk::tools
