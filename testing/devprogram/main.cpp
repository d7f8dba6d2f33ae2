// vexo_dev: the real program on a simulated desktop. N emulator windows
// (--windows N, 1 to 8, default 2), each backed by a simulated device that
// draws the game's screens, reached through the real background channel and
// read by the real OCR; --day hosts them through a whole day of the game on
// a fake clock. Every file it writes stays in its folder. Not shipped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/on_exit.h"
#include "common/paths.h"
#include "day_main.h"
#include "program/program.h"
#include "runtime/error_log.h"
#include "runtime/run_log.h"
#include "sim_world.h"
#include "stop_signals.h"
#include "testing/scoped_env.h"

namespace {

constexpr const char* HELP = R"(usage: vexo_dev [--windows N] [--folder DIR] [--day] [Qt options]
The real program on a simulated desktop, its emulator windows backed by
simulated devices that draw the game, read by the real OCR.
  --windows N   simulated emulator windows, 1 to %d (default 2)
  --folder DIR  the folder of everything this run writes: the settings and
                daily state, the run and error logs, the learned offsets
                (under DIR/user, its own per-user folder) and the devices'
                tools, kept after the run (default: a new folder under the
                temporary folder, removed when the run ends)
  --day         hosts every window through a whole day of the game on a fake
                clock, every task on; its settings are written to
                DIR/settings.json, and a settings.json already there is kept
                as settings.json.before-day-<date-time> first
  --help        this text
Options with one dash (-platform offscreen, -style ...) are Qt's.
)";

// Qt's options that take the next argument as their value.
constexpr const char* QT_VALUE_OPTIONS[] = {"-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
                                            "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
                                            "-display",         "-geometry",           "-style",         "-stylesheet"};
// Ours, which a one-dash spelling would hand to Qt, which ignores it.
constexpr const char* OWN_OPTIONS[] = {"--windows", "--folder", "--day", "--help"};

struct Args {
  int windows = 2;
  std::filesystem::path folder;
  bool day = false;
  bool help = false;
  std::string error;
};

Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc && a.error.empty(); ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--windows") {
      const std::string v = value();
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > devsim::SimWorld::MAX_WINDOWS)
        a.error = fmt::format("--windows takes a number from 1 to {}, not \"{}\"", devsim::SimWorld::MAX_WINDOWS, v);
      a.windows = static_cast<int>(n);
    } else if (arg == "--folder") {
      a.folder = common::utf8_path(value());
      if (a.folder.empty()) a.error = "--folder takes a folder";
    } else if (arg == "--day") {
      a.day = true;
    } else if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg.starts_with("--")) {
      // Qt's own options have one dash; a mistyped one of ours is no option of Qt's either.
      a.error = "unknown option " + arg;
    } else if (const std::string name = arg.substr(0, arg.find('='));
               std::find(std::begin(OWN_OPTIONS), std::end(OWN_OPTIONS), "-" + name) != std::end(OWN_OPTIONS)) {
      a.error = "unknown option " + arg + " (vexo_dev's own options have two dashes: -" + name + ")";
    } else if (!arg.starts_with("-")) {
      a.error = "unexpected argument \"" + arg + "\"";
    } else if (std::find(std::begin(QT_VALUE_OPTIONS), std::end(QT_VALUE_OPTIONS), arg) != std::end(QT_VALUE_OPTIONS)) {
      ++i;  // Qt's, with its value
    }
  }
  return a;
}

// A folder of its own under the temporary folder, new for every run: the
// process id repeats from run to run (Wine gives 32 every time).
std::filesystem::path new_run_folder() {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::random_device random;
  for (;;) {
    const std::filesystem::path folder = temp / fmt::format("vexo_dev_{}_{:08x}", stamp, random());
    if (std::filesystem::create_directory(folder)) return folder;
  }
}

// The folder of a run without --folder goes when the program has ended.
// Windows removes no open file: the logs the program keeps open for its
// whole run are closed first.
void remove_run_folder(const std::filesystem::path& folder) {
  frontdesk::run_log().close();
  frontdesk::install_error_log(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (ec)
    std::fprintf(stderr, "vexo_dev: %s was not removed: %s\n", common::path_utf8(folder).c_str(), ec.message().c_str());
}

// The program's per-user folder and home are the run's own: its logs and
// learned offsets never mix with those of the real program.
void own_user_folder(const std::filesystem::path& folder) {
  const std::filesystem::path user = folder / "user";
  std::filesystem::create_directories(user);
  const std::string text = common::path_utf8(user);
  testkit::set_env("LOCALAPPDATA", text);
  testkit::set_env("HOME", text);
#ifdef _WIN32
  testkit::set_env("USERPROFILE", text);
#endif
}

// The program finds its assets beside itself: here the folder stands for the
// program's, so it gets a copy of those the build put beside the program.
void copy_assets(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::copy(std::filesystem::path(VEXO_BUILT_ASSETS), folder / "assets",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing, ec);
  if (ec) std::fprintf(stderr, "vexo_dev: the program's assets were not copied: %s\n", ec.message().c_str());
}

// The day writes its own settings: what the folder held is kept beside them.
bool keep_settings(const std::filesystem::path& folder) {
  const std::filesystem::path settings = folder / "settings.json";
  std::error_code ec;
  if (!std::filesystem::exists(settings, ec)) return true;
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  const std::filesystem::path kept = folder / ("settings.json.before-day-" + std::string(stamp));
  std::filesystem::copy_file(settings, kept, std::filesystem::copy_options::none, ec);
  if (ec) {
    std::fprintf(stderr, "vexo_dev: %s was not kept (%s); nothing was written over it\n",
                 common::path_utf8(settings).c_str(), ec.message().c_str());
    return false;
  }
  std::fprintf(stderr, "vexo_dev: the folder's settings.json is kept as %s\n",
               common::path_utf8(kept.filename()).c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = parse(argc, argv);
  if (args.help) {
    std::printf(HELP, devsim::SimWorld::MAX_WINDOWS);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "vexo_dev: %s (vexo_dev --help lists the options)\n", args.error.c_str());
    return 2;
  }
  const bool kept = !args.folder.empty();
  const std::filesystem::path folder = kept ? args.folder : new_run_folder();
  std::filesystem::create_directories(folder);
  std::fprintf(stderr, "vexo_dev: %d simulated window%s, data in %s%s\n", args.windows, args.windows == 1 ? "" : "s",
               common::path_utf8(folder).c_str(), kept ? "" : " (removed when the run ends; --folder DIR keeps it)");
  // After the world's devices and tools have gone, on every way out.
  common::OnExit remove{[&] {
    if (!kept) remove_run_folder(folder);
  }};
  if (args.day && !keep_settings(folder)) return 1;
  own_user_folder(folder);
  copy_assets(folder);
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
    // A developer's Ctrl+C or kill ends the run as closing its window does.
    const auto stop_requests = [](frontdesk::shell::MainWindow&) { devsim::close_on_stop_signals(); };
    if (args.day) {
      devsim::DayRun run;
      run.shown = stop_requests;
      return devsim::run_day(world, folder, qt_argc, qt_args.data(), run);
    }
    setup.on_window = stop_requests;
    return frontdesk::program_main(qt_argc, qt_args.data(), setup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexo_dev: %s\n", e.what());
    return 1;
  }
}
