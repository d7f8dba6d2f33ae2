#pragma once

#include <functional>

namespace common {

// Runs its function when it goes, on every way out of a scope (a loop's
// re-arm that one failed pass must not skip).
struct OnExit {
  std::function<void()> fn;
  ~OnExit() {
    if (fn) fn();
  }
};

}  // namespace common
