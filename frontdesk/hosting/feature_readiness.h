#pragma once
// Which hosting tasks can work in this build: a task whose runner is not
// built says why where it is switched on, so a player never believes it runs.

#include <optional>
#include <string>
#include <string_view>

namespace frontdesk::hosting {

struct HostingServices;

// Why the task of switch `key` cannot run; none when it can.
std::optional<std::string> switch_unavailable(std::string_view key, const HostingServices& services);

}  // namespace frontdesk::hosting
