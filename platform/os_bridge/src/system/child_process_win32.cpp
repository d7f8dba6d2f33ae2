// The children these start belong to the macOS branches, which never run on
// Windows.
#include <stdexcept>

#include "child_process.h"

namespace os_bridge::detail {

long long spawn_detached(const std::vector<std::string>&) { throw std::runtime_error("not available"); }
void spawn_and_forget(const std::vector<std::string>& argv) { spawn_detached(argv); }
bool child_running(long long) { return false; }
bool terminate_child(long long, double) { return true; }

}  // namespace os_bridge::detail
