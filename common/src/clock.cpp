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

#if defined(_WIN32)
namespace {

// Days since 1970-01-01 to the civil date (the proleptic Gregorian calendar).
void civil_from_days(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

long long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The zone's offset from UTC at `ref`, in seconds.
long long offset_at(std::time_t ref) {
  std::tm l{};
  localtime_s(&l, &ref);
  const long long local = days_from_civil(l.tm_year + 1900, l.tm_mon + 1, l.tm_mday) * 86400 + l.tm_hour * 3600LL +
                          l.tm_min * 60LL + l.tm_sec;
  return local - static_cast<long long>(ref);
}

// The Windows C runtime converts no time before 1970 and none after 3000 (its
// fields come back -1, which its strftime refuses by ending the program):
// outside that span a time gets the zone's offset at the span's end.
constexpr std::time_t CRT_FIRST = 0, CRT_LAST = 32535215999 - 2 * 86400;

std::tm outside_crt(std::time_t t) {
  const long long local = static_cast<long long>(t) + offset_at(t < 0 ? CRT_FIRST : CRT_LAST);
  const long long days = (local >= 0 ? local : local - 86399) / 86400;
  const long long secs = local - days * 86400;
  std::tm tm{};
  int y = 0, m = 0, d = 0;
  civil_from_days(days, y, m, d);
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = static_cast<int>(secs / 3600);
  tm.tm_min = static_cast<int>(secs / 60 % 60);
  tm.tm_sec = static_cast<int>(secs % 60);
  tm.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  tm.tm_yday = static_cast<int>(days - days_from_civil(y, 1, 1));
  return tm;
}

// mktime's answer where the runtime gives none (-1, outside its span).
double mktime_outside_crt(const std::tm& tm) {
  const long long months = tm.tm_year * 12LL + tm.tm_mon;
  const long long year = (months >= 0 ? months : months - 11) / 12;
  const int mon = static_cast<int>(months - year * 12);
  const long long local = (days_from_civil(static_cast<int>(year + 1900), mon + 1, 1) + tm.tm_mday - 1) * 86400 +
                          tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
  return static_cast<double>(local - offset_at(year + 1900 <= 1970 ? CRT_FIRST : CRT_LAST));
}

}  // namespace
#endif

std::tm local_tm(double unix_seconds) {
  // A time no calendar holds (NaN, a clock gone wild) is the epoch rather
  // than an undefined conversion.
  constexpr double LIMIT = 1.0e15;  // about 30 million years
  std::time_t t = 0;
  if (std::isfinite(unix_seconds) && std::fabs(unix_seconds) < LIMIT)
    t = static_cast<std::time_t>(std::floor(unix_seconds));
  std::tm tm{};
#if defined(_WIN32)
  // Windows has no localtime_r; localtime_s is the same call, arguments swapped.
  if (t < CRT_FIRST || t > CRT_LAST + 2 * 86400 || localtime_s(&tm, &t) != 0) return outside_crt(t);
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
#if defined(_WIN32)
  const std::tm asked = tm;
  const std::time_t t = std::mktime(&tm);
  return t == -1 ? mktime_outside_crt(asked) : static_cast<double>(t);
#else
  return static_cast<double>(std::mktime(&tm));
#endif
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
