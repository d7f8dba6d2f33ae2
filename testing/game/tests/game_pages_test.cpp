// The simulated game's pages as the program reads them: the real OCR over
// the drawn pages, and the program's own matchers over its picture set.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "../../e2e/scan_world.h"
#include "autopilot/feature_pages_intel.h"
#include "autopilot/recognition.h"
#include "testing/fake_clock.h"
#include "testing/game/sim_game.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"
#include "titan_muster/ocr_frame.h"

namespace {

class GamePages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
  }
};

TEST_F(GamePages, TheIntelQuickBarShowsWhatIsLeftToRunAndToClaim) {
  testkit::TempDir tmp;
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  (void)device.frame_of("home");
  game.set_value("intel_waiting", 0);
  game.set_value("intel_done", 3);
  const common::Frame f = device.frame_of("scout");
  const auto lines = autopilot::ocr_frame(f, false);
  const auto bar = autopilot::parse_intel_quick_bar(lines, f);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->exec_count, 0);
  ASSERT_TRUE(bar->claim_pos);
  EXPECT_TRUE(bar->claim_lit);
  EXPECT_EQ(bar->claim_count, 3);
}

void tap(testkit::SimulatedDevice& d, common::FracPoint p) {
  d.touch("DOWN", p);
  d.touch("UP", p);
}

TEST_F(GamePages, RunningTheSlotsIntelLeavesItsRewardsToClaim) {
  testkit::TempDir tmp;
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  device.start("scout");
  (void)device.frame_of("scout");
  tap(device, {0.3, 0.911});
  ASSERT_EQ(device.current(), "scout:confirm");
  tap(device, {0.663, 0.627});
  ASSERT_EQ(device.current(), "scout");
  EXPECT_EQ(game.value("intel_done"), 3);
  EXPECT_EQ(game.value("intel_waiting"), 0);
}

// Every reward layer and popup of the game closes on the back key, where its
// own tap goes, as the game's do: the popup cleaner of a run that was paused
// there presses it. A sweep's reward closed so is taken all the same.
TEST(GamePopups, EachRewardPopupClosesOnTheBackKey) {
  testkit::TempDir tmp;
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  (void)device.frame_of("home");  // the game's first day has begun
  const struct {
    const char* popup;
    const char* after;
  } cases[] = {
      {"achest:reward", "achest"},
      {"incentive:reward", "home"},
      {"arena:chest", "arena:list"},
      {"lab:result", "lab"},
      {"recruit:hero", "recruit"},
      {"explore:reward", "home"},
      {"bullseye:reward", "bullseye"},
      {"logingift:reward", "logingift"},
      {"shop:reward", "shop"},
      {"daily:reward", "daily"},
      {"welcome", "home"},
      {"feast:popup", "home"},
      {"feast:chest", "home"},
      {"feast:reward", "home"},
      {"scout:reward", "scout"},
      {"journey:reward", "journey:supply"},
      {"snow:result", "home"},
      {"petskill:reward", "petskill"},
      {"pet:reward", "pet:spot"},
      {"supply:reward", "home"},
      {"supply:can", "home"},
      {"tree:collect", "home"},
      {"dawn:reward", "dawn"},
      {"cave:loot:0", "cave:stage:0"},
  };
  for (const auto& c : cases) {
    device.start(c.popup);
    device.press_key(4);
    EXPECT_EQ(device.current(), c.after) << c.popup;
  }
  game.set_value("cave_1", 1);
  const int swept = game.claimed("cave");
  device.start("cave:loot:1");
  device.press_key(4);
  EXPECT_EQ(device.current(), "cave:stage:1");
  EXPECT_EQ(game.value("cave_1"), 0);
  EXPECT_EQ(game.claimed("cave"), swept + 1);
}

// The sidebar's titles and statuses read exactly as drawn, at several
// moments of the day (the countdowns change from one to the next).
TEST_F(GamePages, EverySidebarEntryReadsAsDrawnThroughTheDay) {
  testkit::ScopedFakeClock clock;
  testkit::TempDir tmp;
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  const std::vector<std::string> titles = {"英雄招募",   "仓库补给", "生命之树",     "晨曦回礼", "游历补给",
                                           "雪原游历",   "地心探险", "探险挂机收益", "联盟捐献", "每日活跃激励",
                                           "丰盛的招待", "竞技场",   "宠物寻宝"};
  int misses = 0;
  for (int step = 0; step < 6; ++step) {
    clock->advance(step * 1337.0);
    std::string seen;
    for (const char* page : {"side:daily:0", "side:daily:1", "side:daily:2"})
      for (const auto& l : titan_muster::ocr_frame(device.frame_of(page))) seen += l.text + "|";
    for (const auto& t : titles)
      if (seen.find(t) == std::string::npos) {
        ++misses;
        std::printf("step %d: %s not read in %s\n", step, t.c_str(), seen.c_str());
      }
  }
  EXPECT_EQ(misses, 0);
}

}  // namespace
