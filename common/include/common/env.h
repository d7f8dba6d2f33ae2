#pragma once
#include <optional>
#include <string>

namespace common {

// An environment variable as UTF-8, none when unset or empty. On Windows it is
// read wide, so that a Chinese user name in a path survives.
std::optional<std::string> env_utf8(const char* name);

}  // namespace common
