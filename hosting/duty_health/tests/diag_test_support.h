#pragma once
// Helpers of the diagnostics file tests: environment variables for a scope,
// file times on the fake clock's scale, files of a given size.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/scoped_env.h"

namespace duty_health::test {

using testkit::ScopedEnv;

inline void set_mtime(const std::filesystem::path& p, double unix_seconds) {
  using namespace std::chrono;
  const auto sys =
      sys_time<system_clock::duration>(duration_cast<system_clock::duration>(duration<double>(unix_seconds)));
  std::filesystem::last_write_time(p, file_clock::from_sys(sys));
}

// A file of `size` bytes (sparse, so large sizes cost nothing) with the given time.
inline std::filesystem::path make_file(const std::filesystem::path& p, std::uintmax_t size, double mtime) {
  { std::ofstream(p, std::ios::binary); }
  std::filesystem::resize_file(p, size);
  set_mtime(p, mtime);
  return p;
}

inline constexpr std::uintmax_t MiB = 1024 * 1024;

}  // namespace duty_health::test
