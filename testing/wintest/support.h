#pragma once
// What the Windows tests share: where the helper programs sit (beside the test
// program) and copies of them under Chinese folder names.
#include <windows.h>

#include <filesystem>
#include <string>

#include "common/paths.h"

namespace wintest {

inline std::filesystem::path own_program() {
  std::wstring name(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  name.resize(n);
  return std::filesystem::path(name);
}

inline std::filesystem::path helper(const char* file) { return own_program().parent_path() / file; }

// The helper copied to `to` (folders made as needed), as UTF-8 text.
inline std::string helper_copy(const char* file, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(helper(file), to, std::filesystem::copy_options::overwrite_existing);
  return common::path_utf8(to);
}

}  // namespace wintest
