#pragma once
// Children the input services leave running (caffeinate, the settings
// opener): started with their standard streams on the null device.

#include <string>
#include <vector>

namespace os_bridge::detail {

// Starts argv[0] by path without a shell; throws when it cannot be started.
long long spawn_detached(const std::vector<std::string>& argv);
// Like spawn_detached, and a background waiter collects its exit.
void spawn_and_forget(const std::vector<std::string>& argv);
// True while the child runs; collects its exit status once it has ended.
bool child_running(long long pid);
// SIGTERM, then up to `seconds` for it to end. False when it is still running.
bool terminate_child(long long pid, double seconds);

}  // namespace os_bridge::detail
