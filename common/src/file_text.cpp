#include "common/file_text.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/system_error.h"
#include "common/text.h"

namespace common {

#if defined(_WIN32)
namespace {

// Shares deletion, so that a writer renaming its new file over this one (its
// handle holds DELETE access for a moment) never makes the read fail; a
// holder that shares nothing is waited for briefly.
HANDLE open_shared(const std::filesystem::path& path) {
  for (int attempt = 0;; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD err = GetLastError();
    if ((err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED) || attempt >= 50) return h;
    Sleep(10);
  }
}

}  // namespace
#endif

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
#if defined(_WIN32)
  HANDLE h = open_shared(path);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return out;
#else
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
#endif
}

void write_file_with_folders(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  try {
    write_file_atomic(path, bytes);
  } catch (const std::filesystem::filesystem_error&) {
    throw std::runtime_error("写入失败：" + path_utf8(path));
  }
}

namespace {

std::string write_cause(const std::error_code& error) {
#if defined(_WIN32)
  // The replacing rename reports the system's own codes.
  if (error.category() == std::system_category() || error.category() == system_utf8_category()) {
    switch (error.value()) {
      case ERROR_ACCESS_DENIED:
        return "没有写入权限";
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return "文件正被其他程序占用";
      case ERROR_WRITE_PROTECT:
        return "磁盘为只读";
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return "磁盘空间已满";
      case ERROR_PATH_NOT_FOUND:
      case ERROR_FILE_NOT_FOUND:
        return "文件夹不存在";
      case ERROR_FILENAME_EXCED_RANGE:
        return "路径过长";
      default:
        return error_message(error);
    }
  }
#endif
  switch (error.default_error_condition().value()) {
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case EROFS:
      return "磁盘为只读";
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return "磁盘空间已满";
    case ENOENT:
    case ENOTDIR:
      return "文件夹不存在";
    case ENAMETOOLONG:
      return "路径过长";
    case EBUSY:
      return "文件正被其他程序占用";
    default:
      return error_message(error);
  }
}

}  // namespace

std::string write_failure_text(const std::filesystem::path& file, const std::error_code& error) {
  return fmt::format("无法写入 {}（{}）", path_utf8(file), write_cause(error));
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
