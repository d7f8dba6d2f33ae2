#pragma once
// The request that keeps the computer awake while hosting works, renewed
// every 30 seconds while busy. Hosting never withdraws it: a mining run or
// a beast rally may still be going when hosting stops, and the program's
// close releases it for everyone.

#include <functional>

namespace frontdesk::hosting {

class KeepAwake {
 public:
  static constexpr double KEEP_AWAKE_EVERY = 30;

  // Tests count the requests here; none: the system's own.
  std::function<void()> keep_fn;

  // `now` on the monotonic clock. Busy: asks again once 30 s have passed;
  // idle: nothing.
  void _keep_awake(bool busy, double now);

 private:
  double at_ = 0;
};

}  // namespace frontdesk::hosting
