#pragma once
// The system's own message box of a program a test started, met as its user
// meets it: read, then answered with OK.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "testing/wait.h"

namespace programtest {

// Whether this system has a box that needs no window of the program (Windows).
bool system_has_own_boxes();

// Waits until a box titled `caption` stands on the desktop, or until `ended`
// holds or `bound` has passed; then returns the text of its labels, each on a
// line, and presses its OK. None when no box came.
std::optional<std::string> answer_system_box(const std::string& caption, const std::function<bool()>& ended,
                                             std::chrono::milliseconds bound = testkit::WAIT_BOUND);

}  // namespace programtest
