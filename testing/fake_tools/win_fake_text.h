#pragma once
// What the Windows fakes share: UTF-8 text for the wide calls, and the
// folder the fake runs from (its files lie beside it).
#include <windows.h>

#include <filesystem>
#include <string>

namespace fake_tools {

inline std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int len = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), len);
  return out;
}

inline std::filesystem::path self_dir() {
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return std::filesystem::path(buf).parent_path();
}

}  // namespace fake_tools
