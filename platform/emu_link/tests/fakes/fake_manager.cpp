// Stands in for an emulator's manager or console (MuMuManager.exe,
// ldconsole.exe) on every platform: a program, so that Windows runs it as
// it runs the real tool. Its controls are files in its own folder:
//   calls.log   one line per invocation, its arguments joined by spaces, appended
//   KEY.sleep   seconds to wait before answering
//   KEY.out     bytes printed on standard output
//   KEY.err     bytes printed on standard error
//   KEY.exit    the exit code (0 when missing)
// KEY is first the whole argument line with every byte outside [A-Za-z0-9._-]
// made '_' (answers for one exact call), else the first argument (the
// sub-command).
// Built with FAKE_DEVICE_PROGRAM it is instead one of a fake device's
// programs (the fake adb's device_bin/NAME): its line is NAME and its
// arguments, logged to ../device.log, answered from ../canned/KEY.* with KEY
// the whole line only, and ../offline makes it fail as adb does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
std::string utf8(const wchar_t* w) {
  const int len = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len > 0 ? len - 1 : 0), '\0');
  if (len > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), len, nullptr, nullptr);
  return out;
}

// The arguments as UTF-8 and the folder of the program itself (argv[0] is
// whatever the caller wrote).
std::vector<std::string> arguments(int, char**) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  for (int i = 1; i < n; ++i) out.push_back(utf8(wide[i]));
  LocalFree(wide);
  return out;
}

fs::path own_path(char**) {
  std::wstring buf(32768, L'\0');
  buf.resize(GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size())));
  return fs::path(buf);
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

// A device program is found through PATH, so argv[0] may be its bare name.
fs::path own_path(char** argv) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(argv[0]) : exe;
}
#endif

std::string key_of(const std::string& line) {
  std::string key = line;
  for (char& c : key) {
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!kept) c = '_';
  }
  return key;
}

std::optional<std::string> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
  const fs::path self = own_path(argv);
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
#if defined(FAKE_DEVICE_PROGRAM)
  const fs::path device = self.parent_path().parent_path();
  const std::string name = self.stem().string();
  line = line.empty() ? name : name + " " + line;
  if (fs::exists(device / "offline")) {
    std::fputs("error: device offline\n", stderr);
    return 1;
  }
  const fs::path dir = device / "canned", log_file = device / "device.log";
  const std::string keys[] = {key_of(line)};
#else
  const fs::path dir = self.parent_path(), log_file = dir / "calls.log";
  const std::string keys[] = {key_of(line), args.empty() ? std::string() : key_of(args.front())};
#endif
  {
    std::ofstream log(log_file, std::ios::binary | std::ios::app);
    log << line << "\n";
  }
  auto control = [&](const char* suffix) -> std::optional<std::string> {
    for (const std::string& key : keys)
      if (!key.empty())
        if (auto bytes = read(dir / (key + suffix))) return bytes;
    return std::nullopt;
  };
  if (auto seconds = control(".sleep"))
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(seconds->c_str())));
  if (auto out = control(".out")) std::fwrite(out->data(), 1, out->size(), stdout);
  if (auto err = control(".err")) std::fwrite(err->data(), 1, err->size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  auto code = control(".exit");
  return code ? std::atoi(code->c_str()) : 0;
}
