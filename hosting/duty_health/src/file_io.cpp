#include "file_io.h"

#include <atomic>
#include <fstream>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace duty_health::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";

// Unique among threads and processes writing into the same folder.
std::string temp_suffix() {
  static std::atomic<unsigned long long> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{}{:x}-{:x}", TEMP_MARK, rng(), counter.fetch_add(1));
}

bool lower_hex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

bool write_file_atomic(const fs::path& path, std::string_view bytes) {
  fs::path temp = path;
  temp += temp_suffix();
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  }
  return true;
}

std::optional<std::string> atomic_write_target(std::string_view file_name) {
  const size_t mark = file_name.rfind(TEMP_MARK);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view tail = file_name.substr(mark + TEMP_MARK.size());
  const size_t dash = tail.find('-');
  if (dash == std::string_view::npos || !lower_hex(tail.substr(0, dash)) || !lower_hex(tail.substr(dash + 1)))
    return std::nullopt;
  return std::string(file_name.substr(0, mark));
}

}  // namespace duty_health::detail
