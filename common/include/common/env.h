#pragma once
#include <optional>
#include <string>
#include <vector>

namespace common {

// An environment variable as UTF-8, none when unset or empty. On Windows it is
// read wide, so that a Chinese user name in a path survives.
std::optional<std::string> env_utf8(const char* name);
// The names of the variables set in this process, as UTF-8, in no order.
std::vector<std::string> env_names_utf8();

}  // namespace common
