#pragma once
// Runs the operations under another platform's branches for a scope
// (os_bridge_sim); the program never includes this header.

#include "os_bridge/detail/bindings.h"
#include "os_bridge/platform.h"

namespace os_bridge {

using SimPlatform = detail::PlatformBranches;

// Switches the flags in force for the scope and restores the previous ones.
class ScopedSimPlatform {
 public:
  explicit ScopedSimPlatform(SimPlatform p) : previous_(detail::set_platform_branches(p)) {}
  ~ScopedSimPlatform() { detail::set_platform_branches(previous_); }
  ScopedSimPlatform(const ScopedSimPlatform&) = delete;
  ScopedSimPlatform& operator=(const ScopedSimPlatform&) = delete;

 private:
  SimPlatform previous_;
};

}  // namespace os_bridge
