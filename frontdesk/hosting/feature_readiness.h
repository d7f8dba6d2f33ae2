#pragma once
// Which hosting tasks can work in this build and with this install: a task
// whose runner is not built, or a guard without its pictures, says why where
// it is switched on, so a player never believes it runs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontdesk::hosting {

struct HostingServices;

// Why the task of switch `key` cannot run; none when it can.
std::optional<std::string> switch_unavailable(std::string_view key, const HostingServices& services);

// The attack-protection pictures that are missing from the shield folder,
// by file name, in a fixed order.
std::vector<std::string> missing_shield_pictures();
// What attack protection cannot do without them; none when all are there.
std::optional<std::string> shield_unavailable();

}  // namespace frontdesk::hosting
