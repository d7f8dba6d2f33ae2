#pragma once
// Test-only: runs the operations under another platform's branches. The
// program never includes this header.

#include "os_bridge/platform.h"

namespace os_bridge {

enum class SimPlatform { build, windows, macos, other };

namespace detail {
void set_platform_override(SimPlatform p);
SimPlatform platform_override();
}  // namespace detail

// Switches the flags in force for the scope and restores the previous ones.
class ScopedSimPlatform {
 public:
  explicit ScopedSimPlatform(SimPlatform p) : previous_(detail::platform_override()) {
    detail::set_platform_override(p);
  }
  ~ScopedSimPlatform() { detail::set_platform_override(previous_); }
  ScopedSimPlatform(const ScopedSimPlatform&) = delete;
  ScopedSimPlatform& operator=(const ScopedSimPlatform&) = delete;

 private:
  SimPlatform previous_;
};

}  // namespace os_bridge
