#pragma once
// App ids name one installed app in one Android user space: the package name
// for the main space, "package:uN" for clone space N. Hosting stores them, so
// the text form never changes.

#include <string>
#include <utility>

namespace emu_link {

// The id of `package` in user space `user` (0 is the main space); the name is not checked.
std::string make_app_id(const std::string& package, long long user = 0);
// (package, user) of an id; throws std::invalid_argument for an id whose user
// part is not all digits or whose package name is unsafe for a shell line.
std::pair<std::string, long long> split_app_id(const std::string& app_id);

}  // namespace emu_link
