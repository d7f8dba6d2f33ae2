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

void Gate::hold() {
  std::unique_lock guard(lock_);
  reached_ = true;
  changed_.notify_all();
  changed_.wait_for(guard, WAIT_BOUND, [this] { return open_; });
}

bool Gate::reached() const {
  std::lock_guard guard(lock_);
  return reached_;
}

bool Gate::wait_reached(std::chrono::milliseconds bound) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, bound, [this] { return reached_; });
}

void Gate::open() {
  std::lock_guard guard(lock_);
  open_ = true;
  changed_.notify_all();
}

}  // namespace testkit
