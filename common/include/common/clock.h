#pragma once
// One clock for the whole program: wall time as Unix seconds, a monotonic
// clock for ages and time-outs, sleeps and interruptible waits. Tests install
// a fake so that waits cost no real time and midnights can be reached.

#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace common {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() = 0;        // Unix seconds
  virtual double monotonic() = 0;  // seconds, only differences matter
  virtual void sleep(double seconds) = 0;
  // Waits until pred() holds or the time has passed; returns pred(). The lock
  // is held on entry and on return.
  virtual bool wait_until_true(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                               const std::function<bool()>& pred, double seconds) = 0;
};

// The system's clock.
class SystemClock : public Clock {
 public:
  double now() override;
  double monotonic() override;
  void sleep(double seconds) override;
  bool wait_until_true(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                       const std::function<bool()>& pred, double seconds) override;
};

// The clock in force; the system clock unless a test installed another.
Clock& clock();
// Installs a clock (none restores the system clock). Returns the previous one.
std::shared_ptr<Clock> set_clock(std::shared_ptr<Clock> c);

inline double now() { return clock().now(); }
inline double monotonic() { return clock().monotonic(); }
inline void sleep(double seconds) { clock().sleep(seconds); }

// A stop request that waits can be interrupted by, from any thread.
class StopSignal {
 public:
  void request_stop();
  void reset();
  bool stop_requested() const;
  // Waits up to `seconds`; true when a stop was requested (at once or during the wait).
  bool wait_for(double seconds);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

// Local time of a Unix time; a non-finite or absurd time gives the epoch's.
std::tm local_tm(double unix_seconds);
// Local time of `unix_seconds` in strftime's `format`; empty when it does
// not fit 63 bytes.
std::string clock_text(double unix_seconds, const char* format = "%H:%M");
// Unix time of a local broken-down time; tm_isdst is taken as unknown.
double local_mktime(std::tm tm);
// The local midnight that starts the day of `unix_seconds`.
double local_day_start(double unix_seconds);
// The next local midnight after `unix_seconds`.
double next_local_midnight(double unix_seconds);
// Unix time of hour:minute:second local time on the day of `unix_seconds`.
double local_time_on_day(double unix_seconds, int hour, int minute = 0, int second = 0);

}  // namespace common
