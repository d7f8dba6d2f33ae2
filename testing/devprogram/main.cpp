// vexo_dev: the real program on a simulated desktop. N emulator windows
// (--windows N, 1 to 8, default 2), each backed by a simulated device that
// draws the game's screens, reached through the real background channel and
// read by the real OCR; --day hosts them through a whole day of the game on
// a fake clock. Not shipped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "day_main.h"
#include "program/program.h"
#include "sim_world.h"

namespace {

struct Args {
  int windows = 2;
  std::filesystem::path folder;
  bool day = false;
  bool help = false;
  bool ok = true;
};

Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--windows") {
      const std::string v = value();
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > devsim::SimWorld::MAX_WINDOWS) a.ok = false;
      a.windows = static_cast<int>(n);
    } else if (arg == "--folder") {
      a.folder = value();
      if (a.folder.empty()) a.ok = false;
    } else if (arg == "--day") {
      a.day = true;
    } else if (arg == "--help" || arg == "-h") {
      a.help = true;
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = parse(argc, argv);
  if (args.help || !args.ok) {
    std::fprintf(args.ok ? stdout : stderr, "usage: vexo_dev [--windows 1-%d] [--folder DIR] [--day]\n",
                 devsim::SimWorld::MAX_WINDOWS);
    return args.ok ? 0 : 2;
  }
  std::filesystem::path folder = args.folder;
  if (folder.empty()) folder = std::filesystem::temp_directory_path() / fmt::format("vexo_dev_{}", ::getpid());
  std::filesystem::create_directories(folder);
  std::fprintf(stderr, "vexo_dev: %d simulated windows, data in %s\n", args.windows, folder.string().c_str());
  try {
    devsim::SimWorld world(folder / "devices", args.windows, 1, true);
    frontdesk::ProgramSetup setup;
    setup.program_folder = folder;
    // Qt reads only its own options; ours go before it sees them.
    std::vector<char*> qt_args{argv[0]};
    for (int i = 1; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--windows") || !std::strcmp(argv[i], "--folder")) {
        ++i;
        continue;
      }
      if (!std::strcmp(argv[i], "--day")) continue;
      qt_args.push_back(argv[i]);
    }
    int qt_argc = static_cast<int>(qt_args.size());
    qt_args.push_back(nullptr);
    if (args.day) return devsim::run_day(world, folder, qt_argc, qt_args.data());
    return frontdesk::program_main(qt_argc, qt_args.data(), setup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexo_dev: %s\n", e.what());
    return 1;
  }
}
