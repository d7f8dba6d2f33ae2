// A stand-in for `adb -s SERIAL shell` on Windows: reads the persistent
// shell's payloads (the command's lines, then "echo <marker>$?") from its
// input and answers them. Commands:
//   echo TEXT    prints TEXT
//   big N        prints N bytes
//   later N      prints N lines of 99 bytes after its marker's line, then
//                makes the file later_done beside the program
//   hang         never answers
//   status N     prints nothing, ends with status N
//   args         prints its own command line's arguments
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// What "later" prints once its marker's line is out.
std::size_t trailing = 0;

std::string utf8(const wchar_t* w) {
  const int len = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), len, nullptr, nullptr);
  out.pop_back();
  return out;
}

// An empty file later_done beside the program: all of "later"'s bytes are out.
void mark_done() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"later_done";
  const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

int answer(const std::string& command) {
  if (command.rfind("echo ", 0) == 0) {
    std::cout << command.substr(5) << "\n";
    return 0;
  }
  if (command.rfind("big ", 0) == 0) {
    std::cout << std::string(std::strtoull(command.c_str() + 4, nullptr, 10), 'y');
    return 0;
  }
  if (command.rfind("later ", 0) == 0) {
    trailing = std::strtoull(command.c_str() + 6, nullptr, 10);
    return 0;
  }
  if (command == "hang") {
    std::cout.flush();
    Sleep(INFINITE);
  }
  if (command.rfind("status ", 0) == 0) return std::atoi(command.c_str() + 7);
  if (command == "args") {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) std::cout << "[" << utf8(argv[i]) << "]";
    std::cout << "\n";
    return 0;
  }
  std::cout << "unknown: " << command << "\n";
  return 127;
}

}  // namespace

int main() {
  // Bytes out as written: no CR added before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);
  // The lines of one command, up to the line that echoes the marker.
  std::string command, line;
  bool any = false;
  while (std::getline(std::cin, line)) {
    const std::size_t at = line.find("$?");
    if (line.rfind("echo __VEXO_DONE_", 0) == 0 && at != std::string::npos) {
      const int status = any ? answer(command) : 0;
      std::cout << line.substr(5, at - 5) << status << "\n";
      std::cout.flush();
      if (trailing > 0) {
        const std::string line = std::string(99, 'z') + "\n";
        for (std::size_t i = 0; i < trailing; ++i) std::cout << line;
        std::cout.flush();
        trailing = 0;
        mark_done();
      }
      command.clear();
      any = false;
      continue;
    }
    if (any) command += '\n';
    command += line;
    any = true;
  }
  return 0;
}
