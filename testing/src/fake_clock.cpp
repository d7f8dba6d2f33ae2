#include "testing/fake_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

#include "testing/scoped_env.h"

namespace testkit {

FakeClock::FakeClock(double unix_start, double mono_start) : now_(unix_start), mono_(mono_start) {}

double FakeClock::now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

double FakeClock::monotonic() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mono_;
}

void FakeClock::advance(double seconds) {
  std::vector<std::function<void(double)>> hooks;
  double mono;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (seconds > 0) {
      now_ += seconds;
      mono_ += seconds;
    }
    mono = mono_;
    hooks = hooks_;
  }
  for (auto& h : hooks) h(mono);
}

void FakeClock::sleep(double seconds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (seconds > 0) slept_ += seconds;
  }
  advance(seconds);
}

bool FakeClock::wait_until_true(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                const std::function<bool()>& pred, double seconds) {
  if (pred()) return true;
  bool move = true;
  double stall = 0;
  {
    std::lock_guard<std::mutex> own(mutex_);
    move = waits_move_time_;
    stall = stall_s_;
  }
  if (!move) {
    const double deadline = monotonic() + seconds;
    double seen = monotonic();
    auto still_since = std::chrono::steady_clock::now();
    while (!pred()) {
      const double t = monotonic();
      if (t >= deadline) return pred();
      if (t != seen) {
        seen = t;
        still_since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - still_since > std::chrono::duration<double>(stall)) {
        break;
      }
      cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    if (pred()) return true;
    seconds = std::max(0.0, deadline - monotonic());
  }
  // Time moves in steps, the waiter's lock released meanwhile so hooks may
  // stop it, and the condition is looked at after each: met on the way, it
  // ends the wait there, as a real wait wakes when told, where a plain sleep
  // runs its whole time.
  for (double moved = 0; moved < seconds;) {
    const double step = std::min(WAIT_STEP_S, seconds - moved);
    lock.unlock();
    sleep(step);
    lock.lock();
    moved += step;
    if (pred()) return true;
  }
  return pred();
}

void FakeClock::set_waits_move_time(bool on, double stall_s) {
  std::lock_guard<std::mutex> lock(mutex_);
  waits_move_time_ = on;
  stall_s_ = stall_s;
}

void FakeClock::set_now(double unix_seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = unix_seconds;
}

double FakeClock::slept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slept_;
}

void FakeClock::on_advance(std::function<void(double)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hooks_.push_back(std::move(hook));
}

ScopedFakeClock::ScopedFakeClock(double unix_start) : clock_(std::make_shared<FakeClock>(unix_start)) {
  previous_ = common::set_clock(clock_);
}

ScopedFakeClock::~ScopedFakeClock() { common::set_clock(previous_); }

namespace {

// The Windows C runtime reads TZ as "name offset [dst-name]", with US
// daylight-saving rules only: the zones the tests name, in that form.
const char* runtime_zone(const char* tz) {
#if defined(_WIN32)
  static constexpr std::pair<std::string_view, const char*> zones[] = {
      {"UTC", "UTC0"}, {"Asia/Shanghai", "CST-8"}, {"America/New_York", "EST5EDT"}};
  for (const auto& [name, crt] : zones)
    if (name == tz) return crt;
#endif
  return tz;
}

}  // namespace

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  if (auto old = get_env("TZ")) {
    had_ = true;
    old_ = *old;
  }
  set_env("TZ", runtime_zone(tz));
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  set_env("TZ", had_ ? std::optional<std::string>(old_) : std::nullopt);
  tzset();
}

}  // namespace testkit
