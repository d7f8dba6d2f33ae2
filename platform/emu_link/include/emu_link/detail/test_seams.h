#pragma once
// Switches of the emulator link that only tests and benchmarks use.

#include <vector>

namespace emu_link::detail {

// Empties every cache (closing cached shells) and restores the built-in
// back-ends, as right after loading.
void reset_module_state();

// Every tool run multiplies its time limit by `scale` (so hanging tools fail
// fast) and records the limits it was asked for, unscaled.
void set_tool_timeout_scale(double scale);
std::vector<double> requested_tool_timeouts();

}  // namespace emu_link::detail
