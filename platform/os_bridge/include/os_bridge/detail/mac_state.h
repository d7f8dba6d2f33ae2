#pragma once
// The module state of the macOS branches, for the simulations and the tests:
// read it, or put it back to how it is at load. The program never calls these.

#include <cstddef>
#include <optional>

namespace os_bridge::detail {

// Back to the state at load: libproc not tried, Accessibility framework not
// loaded, empty MuMu cache, empty handle map.
void reset_mac_module_state();

struct MumuCacheState {
  double at = 0.0;
  std::size_t items = 0;
};
MumuCacheState mumu_cache_state();
std::size_t mumu_hwnd_map_size();

// The caffeinate child's process id while one is held.
std::optional<long long> caffeinate_pid();

}  // namespace os_bridge::detail
