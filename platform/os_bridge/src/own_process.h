#pragma once

#include <string>

namespace os_bridge::detail {
// The process id of the running program.
long long own_pid();
// The user's home folder (HOME, or USERPROFILE on Windows); empty when unknown.
std::string home_dir();
}  // namespace os_bridge::detail
