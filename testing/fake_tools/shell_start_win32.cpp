// Starts a program as Explorer does for a double click, for the package test
// (tools/windows.d/package_test.py): ShellExecuteExW from a Windows GUI
// program (this one, as Explorer is, has no console), in the program's own
// folder. Once a process of that program file shows a window (the one
// started, or a copy it started in its place) it says, as UTF-8:
//   pid <the started process's id>
//   window <the title of that process's first visible top-level window>
//   by <the id of the process that shows it>
//   class <the window's class: "#32770" for a message box>
//   console none | console <title of its console window> visible <yes|no>
// and leaves the program running; "error <why>" with exit status 1 when it
// did not start, or no process of the program file showed a window within
// the seconds given (120) or before the last of them ended. It finds the
// windows through the system alone, never the display's own connection, so a
// start it watches meets no more display traffic than a player's.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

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

std::wstring class_of(HWND w) {
  wchar_t name[256] = {};
  const int n = GetClassNameW(w, name, 256);
  return std::wstring(name, n > 0 ? n : 0);
}

// The program file of a running process, or empty.
std::wstring image_of(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {};
  wchar_t path[MAX_PATH * 2] = {};
  DWORD size = MAX_PATH * 2;
  const bool got = QueryFullProcessImageNameW(process, 0, path, &size) != 0;
  CloseHandle(process);
  return got ? std::wstring(path, size) : std::wstring();
}

bool same_file(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Whether a process of the program file still runs.
bool program_runs(const std::wstring& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool runs = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !runs; more = Process32NextW(snapshot, &entry))
    runs = same_file(image_of(entry.th32ProcessID), image);
  CloseHandle(snapshot);
  return runs;
}

struct Look {
  DWORD pid = 0;
  std::wstring image;
  HWND found = nullptr;
  DWORD by = 0;
};

BOOL CALLBACK visible_window_of(HWND w, LPARAM param) {
  auto* look = reinterpret_cast<Look*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (!IsWindowVisible(w) || title_of(w).empty()) return TRUE;
  if (pid != look->pid && !same_file(image_of(pid), look->image)) return TRUE;
  look->found = w;
  look->by = pid;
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
  look.image = image_of(look.pid);
  put("pid " + std::to_string(look.pid) + "\n");
  const ULONGLONG end = GetTickCount64() + 1000ULL * seconds;
  while (!look.found && GetTickCount64() < end) {
    EnumWindows(visible_window_of, reinterpret_cast<LPARAM>(&look));
    if (look.found) break;
    // A copy the started process began in its place is looked for as long
    // as one runs.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0 && !program_runs(look.image)) {
      put("error the program ended before it showed a window\n");
      return 1;
    }
    Sleep(100);
  }
  if (!look.found) {
    put("error no window of the program within " + std::to_string(seconds) + " s\n");
    return 1;
  }
  put("window " + utf8(title_of(look.found)) + "\n");
  put("by " + std::to_string(look.by) + "\n");
  put("class " + utf8(class_of(look.found)) + "\n");
  // A console program started this way gets a console of its own, with a
  // window; a GUI program has none to attach to.
  if (AttachConsole(look.by)) {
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
