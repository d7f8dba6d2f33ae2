#include "testing/wait.h"

#include <thread>

namespace testkit {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound, const std::function<void()>& step) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    if (step)
      step();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A step that returns at once must not starve the worker it waits for.
    std::this_thread::yield();
  }
}

}  // namespace testkit
