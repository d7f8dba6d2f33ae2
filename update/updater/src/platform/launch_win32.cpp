#include <windows.h>

#include <stdexcept>

#include "common/paths.h"
#include "common/system_error.h"
#include "common/text.h"
#include "launch.h"

namespace updater::platform {

namespace {

// The usual Windows quoting of one argument (CommandLineToArgvW's rules).
std::wstring quote_arg(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    while (i < a.size() && a[i] == L'\\') {
      ++i;
      ++slashes;
    }
    if (i == a.size()) {
      out.append(slashes * 2, L'\\');
      break;
    }
    if (a[i] == L'"') {
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    out.push_back(a[i]);
  }
  out.push_back(L'"');
  return out;
}

}  // namespace

void start_detached(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& cwd,
                    unsigned windows_flags) {
  if (argv.empty()) throw std::runtime_error("nothing to start");
  std::wstring line;
  for (const auto& a : argv) {
    if (!line.empty()) line.push_back(L' ');
    line += quote_arg(common::to_wide(a));
  }
  // A bare name has no folder: CreateProcessW looks it up from the command line.
  const std::filesystem::path program = common::utf8_path(argv[0]);
  const std::wstring app = program.wstring();
  const wchar_t* app_name = program.has_parent_path() ? app.c_str() : nullptr;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring dir = cwd ? cwd->wstring() : std::wstring();
  // Standard handles are not inherited; the child gets none of ours.
  if (!CreateProcessW(app_name, line.data(), nullptr, nullptr, FALSE, windows_flags, nullptr,
                      cwd ? dir.c_str() : nullptr, &si, &pi)) {
    const DWORD code = GetLastError();
    throw std::runtime_error("CreateProcessW failed: " +
                             common::error_message(std::error_code(static_cast<int>(code), std::system_category())) +
                             "（错误代码 " + std::to_string(code) + "）");
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

long long current_pid() { return static_cast<long long>(GetCurrentProcessId()); }

std::filesystem::path running_exe() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return std::filesystem::path(buf);
}

}  // namespace updater::platform
