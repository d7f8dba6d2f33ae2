#include "common/file_text.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/text.h"

namespace common {

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file_with_folders(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  try {
    write_file_atomic(path, bytes);
  } catch (const std::filesystem::filesystem_error&) {
    throw std::runtime_error("写入失败：" + path_utf8(path));
  }
}

std::optional<std::filesystem::path> keep_file_aside(const std::filesystem::path& path) {
  const std::tm tm = local_tm(now());
  const std::string stamp = fmt::format(".bad-{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  for (int n = 0; n < 100; ++n) {
    auto target = path;
    target += utf8_path(n ? stamp + "-" + std::to_string(n) : stamp);
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) continue;
    std::filesystem::rename(path, target, ec);
    if (!ec) return target;
    return std::nullopt;
  }
  return std::nullopt;
}

std::filesystem::path path_or(const std::optional<std::filesystem::path>& p, const std::filesystem::path& fallback) {
  return p && !p->empty() ? *p : fallback;
}

namespace {

bool special(char32_t c) {
  return c == U'\\' || c == U'/' || c == U':' || c == U'*' || c == U'?' || c == U'"' || c == U'<' || c == U'>' ||
         c == U'|' || is_space(c);
}

}  // namespace

std::string file_name_part(std::string_view text) {
  std::u32string out;
  bool in_run = false;
  for (char32_t c : to_u32(text)) {
    if (special(c)) {
      if (!in_run) out.push_back(U'_');
      in_run = true;
    } else {
      out.push_back(c);
      in_run = false;
    }
  }
  return from_u32(out);
}

}  // namespace common
