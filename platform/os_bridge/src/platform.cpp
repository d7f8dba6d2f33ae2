#include "os_bridge/platform.h"

#include <atomic>

#include "os_bridge/detail/bindings.h"

namespace os_bridge {

namespace {
using detail::PlatformBranches;
std::atomic<PlatformBranches> BRANCHES{PlatformBranches::build};
}  // namespace

namespace detail {
PlatformBranches set_platform_branches(PlatformBranches branches) { return BRANCHES.exchange(branches); }
}  // namespace detail

bool is_win() {
  switch (BRANCHES.load(std::memory_order_relaxed)) {
    case PlatformBranches::build:
      return IS_WIN;
    case PlatformBranches::windows:
      return true;
    default:
      return false;
  }
}

bool is_mac() {
  switch (BRANCHES.load(std::memory_order_relaxed)) {
    case PlatformBranches::build:
      return IS_MAC;
    case PlatformBranches::macos:
      return true;
    default:
      return false;
  }
}

}  // namespace os_bridge
