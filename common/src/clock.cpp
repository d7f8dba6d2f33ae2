#include "common/clock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace common {

namespace {
std::mutex clock_mutex;
std::shared_ptr<Clock> installed;
SystemClock system_clock;
}  // namespace

double SystemClock::now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool SystemClock::wait_until_true(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                  const std::function<bool()>& pred, double seconds) {
  if (seconds <= 0) return pred();
  return cv.wait_for(lock, std::chrono::duration<double>(seconds), pred);
}

Clock& clock() {
  std::lock_guard<std::mutex> lock(clock_mutex);
  if (installed) return *installed;
  return system_clock;
}

std::shared_ptr<Clock> set_clock(std::shared_ptr<Clock> c) {
  std::lock_guard<std::mutex> lock(clock_mutex);
  std::swap(installed, c);
  return c;
}

void StopSignal::request_stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
}

void StopSignal::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = false;
}

bool StopSignal::stop_requested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

bool StopSignal::wait_for(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return clock().wait_until_true(
      cv_, lock, [this] { return stopped_; }, seconds);
}

std::tm local_tm(double unix_seconds) {
  // A time no calendar holds (NaN, a clock gone wild) is the epoch rather
  // than an undefined conversion.
  constexpr double LIMIT = 1.0e15;  // about 30 million years
  std::time_t t = 0;
  if (std::isfinite(unix_seconds) && std::fabs(unix_seconds) < LIMIT)
    t = static_cast<std::time_t>(std::floor(unix_seconds));
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &t);  // Windows has no localtime_r; same call, arguments swapped
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

std::string clock_text(double unix_seconds, const char* format) {
  const std::tm tm = local_tm(unix_seconds);
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, format, &tm));
}

double local_mktime(std::tm tm) {
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

double local_time_on_day(double unix_seconds, int hour, int minute, int second) {
  std::tm tm = local_tm(unix_seconds);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return local_mktime(tm);
}

double local_day_start(double unix_seconds) { return local_time_on_day(unix_seconds, 0, 0, 0); }

double next_local_midnight(double unix_seconds) {
  std::tm tm = local_tm(unix_seconds);
  tm.tm_mday += 1;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  return local_mktime(tm);
}

}  // namespace common
