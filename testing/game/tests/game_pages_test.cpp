// The simulated game's pages as the program reads them: the real OCR over
// the drawn pages, and the program's own matchers over its picture set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <opencv2/imgcodecs.hpp>

#include "familiar_reforge/ocr.h"
#include "testing/game/sim_game.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"
#include "titan_muster/ocr_frame.h"

namespace {

// VEXO_GAME_DUMP=home,side:daily:0 writes those pages and their OCR lines
// to the temporary folder, for a person to look at.
TEST(GameDump, PagesAndTheirLines) {
  const char* list = std::getenv("VEXO_GAME_DUMP");
  if (!list) GTEST_SKIP() << "VEXO_GAME_DUMP not set";
  testkit::TempDir tmp;
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  std::string names = list;
  std::size_t at = 0;
  while (at <= names.size()) {
    const std::size_t end = std::min(names.find(',', at), names.size());
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    const common::Frame f = device.frame_of(name);
    std::string file = name;
    for (char& c : file)
      if (c == ':') c = '_';
    cv::imwrite("/tmp/game_" + file + ".png", f);
    std::printf("== %s\n", name.c_str());
    for (const auto& l : titan_muster::ocr_frame(f)) std::printf("  %s (%.3f, %.3f)\n", l.text.c_str(), l.x, l.y);
  }
}

}  // namespace
