#pragma once
// What the benchmarks read about their own process: processor time (which a
// loaded machine distorts far less than wall time), resident memory and the
// machine's load average to print beside each figure.

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <string>

namespace benchfig {

// The process's processor time, every thread.
inline double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Processor time of the child processes waited for (the fake adb's runs).
inline double children_cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  auto s = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

// The one-minute load average, -1 where it cannot be read.
inline double load_average() {
  double one = 0;
  return getloadavg(&one, 1) == 1 ? one : -1.0;
}

inline long rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The process's threads.
inline int thread_count() {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

}  // namespace benchfig
