// A look at the simulated game for whoever changes it (not a test):
//   game_look pages home side:daily:0 …   each page as a PNG in the temporary
//                                          folder, with the lines the OCR reads
//   game_look chore tree                   one task's chore of the hosting session on
//                                          the game, its log and screens
// `KEY=VALUE` arguments set the game's state first, `@PAGE` the page the
// device starts on (the town, "home", without it).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "chore_run.h"
#include "emu_link/module_state.h"
#include "testing/fake_clock.h"
#include "testing/game/picture_set.h"
#include "testing/game/sim_game.h"
#include "testing/temp_dir.h"
#include "titan_muster/ocr_frame.h"

namespace {

void pages(testkit::SimulatedDevice& device, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const common::Frame f = device.frame_of(name);
    std::string file = name;
    for (char& c : file)
      if (c == ':') c = '_';
    const auto path = std::filesystem::temp_directory_path() / ("game_" + file + ".png");
    cv::imwrite(path.string(), f);
    std::printf("== %s (%s)\n", name.c_str(), path.string().c_str());
    for (const auto& l : titan_muster::ocr_frame(f)) std::printf("  %s (%.3f, %.3f)\n", l.text.c_str(), l.x, l.y);
  }
}

void chore(testkit::SimulatedDevice& device, const std::filesystem::path& root, const std::string& name) {
  const simgame::ChoreRun run =
      simgame::run_chore(device, root, name, [](const std::string& l) { std::printf("LOG %s\n", l.c_str()); });
  if (!run.found) {
    std::fprintf(stderr, "no task %s\n", name.c_str());
    return;
  }
  std::printf("RESULT %s %s\n", run.result.ok ? "ok" : "failed", run.result.message.c_str());
  std::string trail;
  for (const auto& h : device.history()) trail += h + " ";
  std::printf("SCREENS %s\n", trail.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "pages") && std::strcmp(argv[1], "chore"))) {
    std::fprintf(stderr, "usage: game_look pages NAME… | game_look chore TASK   [KEY=VALUE…]\n");
    return 2;
  }
  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  simgame::ScopedPictureSet set;
  emu_link::detail::reset_module_state();
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  std::string start = "home";
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (arg[0] == '@')
      start = arg.substr(1);
    else if (eq == std::string::npos)
      names.push_back(arg);
    else
      game.set_value(arg.substr(0, eq), std::stod(arg.substr(eq + 1)));
  }
  device.start(start);
  if (!std::strcmp(argv[1], "pages"))
    pages(device, names);
  else
    for (const auto& n : names) chore(device, tmp.path(), n);
  emu_link::detail::reset_module_state();
  return 0;
}
