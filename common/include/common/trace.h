#pragma once
// The developer's trace: one line per failure that the platform and vision
// layers answer with "no value" (a capture, a device command, a decode), so a
// user's error log explains it. Separate from the Chinese user log. A cause
// is written at most once a minute per place, so a failing loop cannot fill
// the log.

#include <functional>
#include <string>
#include <string_view>

namespace common {

// Where trace lines go; the program points it at its error log. Until then,
// and after set_trace_sink({}), they go to the error output.
using TraceSink = std::function<void(const std::string& line)>;
void set_trace_sink(TraceSink sink);

// Writes "<file>:<line> <cause>: <detail>" unless the same file, line and
// cause was written within the last 60 s (monotonic clock).
void trace_failure(const char* file, int line, std::string_view cause, std::string_view detail);

// Forgets the once-a-minute memory (tests).
void reset_trace_limits();

}  // namespace common

#define VEXO_TRACE(cause, detail) ::common::trace_failure(__FILE__, __LINE__, (cause), (detail))
