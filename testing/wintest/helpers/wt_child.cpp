// The child the Windows runner tests start. Its first argument picks what it
// does; text goes out as UTF-8 so the parent can compare it exactly.
//   args            every argument after the first, one "[...]" a line,
//                   read from the wide command line
//   where           its start folder, then its own program path
//   big N           N bytes of output on stdout and N on stderr
//   sleep MS        sleeps, then prints "woke"
//   exit N          exits with status N
//   stdin           copies its standard input to stdout
//   fault LOG       arms the fault filter on LOG, then reads address zero
//   abort LOG       arms the fault filter on LOG, then calls abort()
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/fault_handler.h"

namespace {

std::string utf8(const wchar_t* w, int n = -1) {
  const int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), len, nullptr, nullptr);
  if (n < 0 && !out.empty()) out.pop_back();
  return out;
}

void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

int main() {
  // Bytes out as written: no CR added before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::string mode = argc > 1 ? utf8(argv[1]) : "";
  const std::string arg = argc > 2 ? utf8(argv[2]) : "";
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) put("[" + utf8(argv[i]) + "]\n");
    return 0;
  }
  if (mode == "where") {
    wchar_t buf[4096];
    GetCurrentDirectoryW(4096, buf);
    put(utf8(buf) + "\n");
    GetModuleFileNameW(nullptr, buf, 4096);
    put(utf8(buf) + "\n");
    return 0;
  }
  if (mode == "big") {
    const std::size_t n = std::strtoull(arg.c_str(), nullptr, 10);
    std::string chunk(65536, 'x');
    for (std::size_t done = 0; done < n; done += chunk.size()) {
      const std::size_t k = std::min(chunk.size(), n - done);
      std::fwrite(chunk.data(), 1, k, stdout);
      std::fwrite(chunk.data(), 1, k, stderr);
    }
    return 0;
  }
  if (mode == "sleep") {
    Sleep(static_cast<DWORD>(std::strtoul(arg.c_str(), nullptr, 10)));
    put("woke\n");
    return 0;
  }
  if (mode == "exit") return std::atoi(arg.c_str());
  if (mode == "stdin") {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) std::fwrite(buf, 1, n, stdout);
    return 0;
  }
  if (mode == "fault") {
    std::FILE* log = _wfopen(argv[2], L"ab");
    if (!log || !frontdesk::arm_fault_handler(log)) return 3;
    std::fflush(log);
    volatile int* zero = nullptr;
    return *zero;
  }
  if (mode == "abort") {
    std::FILE* log = _wfopen(argv[2], L"ab");
    if (!log || !frontdesk::arm_fault_handler(log)) return 3;
    std::fflush(log);
    std::abort();
  }
  return 2;
}
