#pragma once
// What the Windows tests share: where the helper programs sit (beside the test
// program), copies of them under Chinese folder names, and keys sent through
// the system input.
#include <windows.h>

#include <gtest/gtest.h>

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

// One key event through SendInput, as the keyboard sends it.
inline void send_key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ASSERT_EQ(SendInput(1, &in, sizeof(INPUT)), 1u);
}

}  // namespace wintest
