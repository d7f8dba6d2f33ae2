// A stand-in for `adb -s SERIAL shell` on Windows: reads the persistent
// shell's payloads (the command's lines, then "echo <marker>$?") from its
// input and answers them. Commands:
//   echo TEXT    prints TEXT
//   big N        prints N bytes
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

std::string utf8(const wchar_t* w) {
  const int len = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), len, nullptr, nullptr);
  out.pop_back();
  return out;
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
