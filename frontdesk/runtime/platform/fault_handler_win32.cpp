// The fatal-fault dump on Windows: an unhandled-exception filter that names
// the exception in the held error log and writes a minidump of every thread
// ("error.dmp") beside it.
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>
#include <io.h>

#include <atomic>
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

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
  HANDLE log = dump_file.load();
  if (log != INVALID_HANDLE_VALUE) {
    char line[160];
    std::snprintf(line, sizeof line, "\r\nFatal fault: exception 0x%08lX at %p; minidump of all threads: error.dmp\r\n",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                  info->ExceptionRecord->ExceptionAddress);
    put(log, line);
  }
  if (dump_path[0]) {
    HANDLE dump = ::CreateFileW(dump_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (dump != INVALID_HANDLE_VALUE) {
      MINIDUMP_EXCEPTION_INFORMATION mei{::GetCurrentThreadId(), info, FALSE};
      ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), dump, MiniDumpNormal, &mei, nullptr, nullptr);
      ::CloseHandle(dump);
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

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
  if (!installed.exchange(true)) ::SetUnhandledExceptionFilter(&on_fault);
  return true;
}

}  // namespace frontdesk
