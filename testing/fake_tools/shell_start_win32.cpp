// Starts a program as Explorer does for a double click, for the package test
// (tools/windows.d/package_test.py): ShellExecuteExW from a Windows GUI
// program (this one, as Explorer is, has no console), in the program's own
// folder. Once the program shows a window it says, as UTF-8:
//   pid <the program's process id>
//   window <the title of its first visible top-level window>
//   console none | console <title of its console window> visible <yes|no>
// and leaves the program running; "error <why>" with exit status 1 when it
// did not start or showed no window within the seconds given (120).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void put(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

std::wstring title_of(HWND w) {
  wchar_t text[512] = {};
  GetWindowTextW(w, text, 512);
  return text;
}

struct Look {
  DWORD pid = 0;
  HWND found = nullptr;
};

BOOL CALLBACK visible_window_of(HWND w, LPARAM param) {
  auto* look = reinterpret_cast<Look*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != look->pid || !IsWindowVisible(w) || title_of(w).empty()) return TRUE;
  look->found = w;
  return FALSE;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    put("error usage: shell_start PROGRAM [SECONDS]\n");
    return 2;
  }
  const std::wstring program = argv[1];
  const DWORD seconds = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 120;
  const std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info) || !info.hProcess) {
    put("error ShellExecuteExW failed: " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  Look look;
  look.pid = GetProcessId(info.hProcess);
  put("pid " + std::to_string(look.pid) + "\n");
  const ULONGLONG end = GetTickCount64() + 1000ULL * seconds;
  while (!look.found && GetTickCount64() < end) {
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0) {
      put("error the program ended before it showed a window\n");
      return 1;
    }
    EnumWindows(visible_window_of, reinterpret_cast<LPARAM>(&look));
    if (!look.found) Sleep(250);
  }
  if (!look.found) {
    put("error no window of the program within " + std::to_string(seconds) + " s\n");
    return 1;
  }
  put("window " + utf8(title_of(look.found)) + "\n");
  // A console program started this way gets a console of its own, with a
  // window; a GUI program has none to attach to.
  if (AttachConsole(look.pid)) {
    HWND console = GetConsoleWindow();
    put("console " + utf8(console ? title_of(console) : L"(no window)") + " visible " +
        (console && IsWindowVisible(console) ? "yes" : "no") + "\n");
    FreeConsole();
  } else {
    put("console none\n");
  }
  CloseHandle(info.hProcess);
  return 0;
}
