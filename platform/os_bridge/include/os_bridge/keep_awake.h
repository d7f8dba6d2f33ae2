#pragma once
// Keeps the computer from idle sleep and display sleep while hosting or the
// beast rally runs: the thread execution state on Windows, one caffeinate
// child on macOS, nothing elsewhere. Safe from any thread; never throws.

namespace os_bridge {

void keep_system_awake();
void release_system_awake();

}  // namespace os_bridge
