#pragma once
// The add-on steps by name, as the hosting session's task table names them
// ("extras." and the name). Each takes the session and returns its result.

#include <optional>
#include <string_view>
#include <vector>

#include "common/task_result.h"

namespace autopilot {
class SessionCore;
}

namespace side_chores {

using ExtraStep = common::TaskResult (*)(autopilot::SessionCore&);

// The step of that name; none when there is no such step or it is not built.
std::optional<ExtraStep> extra_step(std::string_view name);
// Every name the table knows, built or not, in table order.
std::vector<std::string_view> extra_names();

}  // namespace side_chores
