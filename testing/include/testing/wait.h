#pragma once
// A test that waits for a worker waits for what the worker does, never for a
// fixed time: a loaded machine makes any fixed time too short.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace testkit {

// Far longer than any passing test waits: only a fault reaches it.
inline constexpr std::chrono::milliseconds WAIT_BOUND{30000};

// Looks at `done` until it holds, running `step` between looks (the test's
// pump: posted events, a fake scheduler) or else sleeping a moment. False
// once `bound` of real time has passed without it.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound = WAIT_BOUND,
                const std::function<void()>& step = {});

// Holds a worker at a point of its work until the test opens it, so that the
// test acts while the worker is there.
class Gate {
 public:
  // The worker's side: notes that it got here and waits for open(), at most
  // WAIT_BOUND, should the test fail first.
  void hold();
  bool reached() const;
  // Waits until a worker got here; false once `bound` has passed.
  bool wait_reached(std::chrono::milliseconds bound = WAIT_BOUND) const;
  // Lets every worker go, now and later; again does nothing.
  void open();

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

}  // namespace testkit
