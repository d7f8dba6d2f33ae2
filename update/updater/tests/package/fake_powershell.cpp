// Stands in for powershell.exe in the package's update test (Wine's runs no
// script): writes its command line, whether it got a console, and a copy of
// the script it was handed into the folder VEXO_FAKE_POWERSHELL_RECORD names.
#include <windows.h>
// CommandLineToArgvW (not in the lean windows.h).
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t dir[4096];
  DWORD n = GetEnvironmentVariableW(L"VEXO_FAKE_POWERSHELL_RECORD", dir, 4096);
  if (n == 0 || n >= 4096) return 3;
  std::wstring record(dir, n);
  CreateDirectoryW(record.c_str(), nullptr);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring script;
  for (int i = 1; argv && i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"-File") script = argv[i + 1];
  {
    std::ofstream out(std::filesystem::path(record + L"\\command_line.txt"), std::ios::binary | std::ios::trunc);
    out << utf8(GetCommandLineW()) << "\n";
    for (int i = 0; argv && i < argc; ++i) out << "arg " << i << ": " << utf8(argv[i]) << "\n";
    out << "console: " << (GetConsoleWindow() ? "yes" : "none") << "\n";
    out << "pid: " << GetCurrentProcessId() << "\n";
  }
  if (!script.empty()) CopyFileW(script.c_str(), (record + L"\\apply_update.ps1").c_str(), FALSE);
  std::ofstream(std::filesystem::path(record + L"\\done"), std::ios::binary) << "1";
  return 0;
}
