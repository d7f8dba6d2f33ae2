#pragma once
// A clock that only moves when told to or when someone sleeps on it, so flow
// tests run their waits in no real time.

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace testkit {

class FakeClock : public common::Clock {
 public:
  // Wall time starts at a fixed local-noon-ish Unix time; monotonic at 1000 s.
  explicit FakeClock(double unix_start = 1'767'268'800.0, double mono_start = 1000.0);

  double now() override;
  double monotonic() override;
  void sleep(double seconds) override;
  bool wait_until_true(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                       const std::function<bool()>& pred, double seconds) override;

  // A wait on a condition (wait_until_true) moves the time in steps of this
  // and looks at the condition after each; a power of two, so the steps add
  // up exactly.
  static constexpr double WAIT_STEP_S = 1.0 / 16;

  // Moves both clocks forward and runs the time hooks.
  void advance(double seconds);
  void set_now(double unix_seconds);
  // Total time spent in sleeps and waits.
  double slept() const;
  // Called with the new monotonic time after every advance (screen scripts use it).
  void on_advance(std::function<void(double)> hook);
  // With false, a wait on a condition (wait_until_true) moves no time: it
  // returns once the predicate holds or others moved the clock past its
  // time-out, so a thread that waits in a loop does not run time on for
  // every thread. A wait that sees no time move for `stall_s` real seconds
  // moves it itself, so a world where nobody else does still goes on.
  void set_waits_move_time(bool on, double stall_s = 2.0);

 private:
  mutable std::mutex mutex_;
  double now_;
  double mono_;
  double slept_ = 0.0;
  bool waits_move_time_ = true;
  double stall_s_ = 2.0;
  std::vector<std::function<void(double)>> hooks_;
};

// Installs a fake clock for the scope of a test and restores the previous one.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(double unix_start = 1'767'268'800.0);
  ~ScopedFakeClock();
  FakeClock& operator*() { return *clock_; }
  FakeClock* operator->() { return clock_.get(); }
  std::shared_ptr<FakeClock> get() { return clock_; }

 private:
  std::shared_ptr<FakeClock> clock_;
  std::shared_ptr<common::Clock> previous_;
};

// Sets TZ for the scope of a test (for midnights and fixed daily hours).
// Unix time of a local date and time in the time zone in force.
inline double local_at(int year, int month, int day, int hour, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return common::local_mktime(tm);
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace testkit
