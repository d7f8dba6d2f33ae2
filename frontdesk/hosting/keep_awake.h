#pragma once
// The request that keeps the computer awake while hosting works: renewed
// every 30 seconds while busy, withdrawn once idle and at the latest when
// its owner goes. On Windows the request belongs to the thread that made
// it, so only that thread withdraws it.

#include <functional>
#include <thread>

namespace frontdesk::hosting {

class KeepAwake {
 public:
  static constexpr double KEEP_AWAKE_EVERY = 30;

  KeepAwake() = default;
  ~KeepAwake() { release_on_owner_thread(); }
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // Tests count the requests here; none: the system's own.
  std::function<void()> keep_fn;
  std::function<void()> release_fn;

  // `now` on the monotonic clock. Busy: asks again once 30 s have passed;
  // idle: withdraws a request this thread made.
  void _keep_awake(bool busy, double now);
  // Withdraws the request; nothing when none stands.
  void _release_keep_awake();
  // The same, only on the thread that made the request.
  void release_on_owner_thread();
  bool requested() const { return requested_; }

 private:
  double at_ = 0;
  bool requested_ = false;
  std::thread::id thread_;
};

}  // namespace frontdesk::hosting
