#pragma once
// What every foreground channel and the beast rally code of this library
// share: the window limit, the one input lock and the rally defaults.

#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace titan_runner {

// The most emulator windows the program drives at once.
inline constexpr int MAX_WINDOWS = 4;

// Bringing a window to the front and the input or capture that follows is one
// step under this lock, so only one window drives the mouse and keyboard at a
// time. Re-entrant; one per process.
extern std::recursive_mutex INPUT_LOCK;

// Seconds a drag keeps the button pressed at its end point, so the content
// stops under the cursor instead of flinging on.
inline constexpr double SWIPE_END_HOLD = 0.25;

// Default rally parameters, in this key order: level, fallback, minutes,
// shield, interval, step_wait, max_launch.
extern const nlohmann::ordered_json DEFAULTS;

inline constexpr double MULTI_ROUND_WAIT = 60.0;
inline constexpr int SWITCH_FAIL_WAIT = 300;

// Display text of a rally run's end reason.
extern const std::map<std::string, std::string> REASON_TEXT;

}  // namespace titan_runner
