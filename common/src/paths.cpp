#include "common/paths.h"

#include <system_error>
#include <vector>

#include "common/env.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace common {

std::filesystem::path utf8_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_utf8(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::filesystem::path user_base_dir() {
#ifdef _WIN32
  if (auto v = common::env_utf8("LOCALAPPDATA")) return common::utf8_path(*v);
  if (auto v = common::env_utf8("USERPROFILE")) return common::utf8_path(*v);
  auto drive = common::env_utf8("HOMEDRIVE");
  auto home = common::env_utf8("HOMEPATH");
  if (drive && home) return common::utf8_path(*drive + *home);
#else
  if (auto v = common::env_utf8("LOCALAPPDATA")) return common::utf8_path(*v);
  if (auto v = common::env_utf8("HOME")) return common::utf8_path(*v);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir) {
    return common::utf8_path(found->pw_dir);
  }
#endif
  throw std::filesystem::filesystem_error("no per-user folder",
                                          std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace common
