#include "os_bridge/platform.h"

#include <atomic>

#include "os_bridge/sim_platform.h"

namespace os_bridge {

namespace {
std::atomic<SimPlatform> PLATFORM_OVERRIDE{SimPlatform::build};
}  // namespace

namespace detail {
void set_platform_override(SimPlatform p) { PLATFORM_OVERRIDE.store(p); }
SimPlatform platform_override() { return PLATFORM_OVERRIDE.load(); }
}  // namespace detail

bool is_win() {
  switch (PLATFORM_OVERRIDE.load(std::memory_order_relaxed)) {
    case SimPlatform::build:
      return IS_WIN;
    case SimPlatform::windows:
      return true;
    default:
      return false;
  }
}

bool is_mac() {
  switch (PLATFORM_OVERRIDE.load(std::memory_order_relaxed)) {
    case SimPlatform::build:
      return IS_MAC;
    case SimPlatform::macos:
      return true;
    default:
      return false;
  }
}

}  // namespace os_bridge
