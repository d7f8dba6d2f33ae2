// The fatal-fault dump on Windows: an unhandled-exception filter, and a
// handler of the C runtime's abort signal, that name the fault in the held
// error log and write a minidump of every thread ("error.dmp") beside it.
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "runtime/fault_handler.h"

namespace frontdesk {

namespace {

std::atomic<HANDLE> dump_file{INVALID_HANDLE_VALUE};
std::atomic<bool> installed{false};
wchar_t dump_path[MAX_PATH * 2] = L"";

void put(HANDLE h, const char* text) {
  DWORD written = 0;
  ::WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The fault's line, then the dump (with the exception when there is one).
void dump(const char* line, EXCEPTION_POINTERS* info) {
  HANDLE log = dump_file.load();
  if (log != INVALID_HANDLE_VALUE) put(log, line);
  if (!dump_path[0]) return;
  HANDLE file = ::CreateFileW(dump_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION mei{::GetCurrentThreadId(), info, FALSE};
  ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal, info ? &mei : nullptr,
                      nullptr, nullptr);
  ::CloseHandle(file);
}

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
  char line[160];
  std::snprintf(line, sizeof line, "\r\nFatal fault: exception 0x%08lX at %p; minidump of all threads: error.dmp\r\n",
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                info->ExceptionRecord->ExceptionAddress);
  dump(line, info);
  return EXCEPTION_CONTINUE_SEARCH;
}

// abort() (a library's failed check, std::terminate) raises this and then
// ends the process without reaching the filter.
void on_abort(int) { dump("\r\nFatal fault: abort; minidump of all threads: error.dmp\r\n", nullptr); }

}  // namespace

bool arm_fault_handler(std::FILE* file) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (file) {
    h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    // The dump goes beside the log file the handle names.
    wchar_t name[MAX_PATH * 2];
    DWORD n = ::GetFinalPathNameByHandleW(h, name, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    if (n > 0 && n < MAX_PATH * 2 - 16) {
      wchar_t* slash = std::wcsrchr(name, L'\\');
      if (slash) {
        std::wcscpy(slash + 1, L"error.dmp");
        std::wcscpy(dump_path, name);
      }
    }
  }
  dump_file.store(h);
  if (!installed.exchange(true)) {
    ::SetUnhandledExceptionFilter(&on_fault);
    std::signal(SIGABRT, &on_abort);
  }
  return true;
}

}  // namespace frontdesk
