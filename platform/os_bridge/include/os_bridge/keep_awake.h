#pragma once
// Keeps the computer from idle sleep and display sleep while hosting or the
// beast rally runs: the thread execution state on Windows, one caffeinate
// child on macOS, nothing elsewhere. Safe from any thread; never throws.

#include <optional>

namespace os_bridge {

void keep_system_awake();
void release_system_awake();

namespace detail {
// The caffeinate child's process id while one is held (macOS branch).
std::optional<long long> caffeinate_pid();
}  // namespace detail

}  // namespace os_bridge
