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

#include "sim_link.h"

namespace fs = std::filesystem;

namespace {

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
  sim_link::binary_stdio();
  const std::vector<std::string> all = sim_link::arguments(argc, argv);
  const std::vector<std::string> args(all.begin() + 1, all.end());
  // A device program is found through PATH, so argv[0] may be its bare name.
  const fs::path self = sim_link::self_path().empty() ? fs::path(argv[0]) : sim_link::self_path();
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
