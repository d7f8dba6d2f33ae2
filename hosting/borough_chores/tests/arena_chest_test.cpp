#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "borough_rig.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace borough_chores::test {
namespace {

// The challenge list: three opponents and the chest label with its count.
OcrLines arena_list(const std::string& chest) {
  OcrLines l = {{"100.5万", 0.4, 0.3}, {"101.5万", 0.4, 0.4}, {"102.5万", 0.4, 0.5}};
  if (!chest.empty()) l.push_back({chest, 0.12, 0.8});
  return l;
}

struct ChestRig : BoroughRig {
  explicit ChestRig(const OcrLines& list, const std::string& after_tap, FracRegion chest) {
    script.screen("list", list);
    script.screen("reward", {{"恭喜获得", 0.5, 0.3}, {"点击空白处关闭", 0.5, 0.85}});
    script.screen("blank", {});
    script.on_tap("list", chest, after_tap);
    script.on_tap("reward", near(BoroughChoresMixin::ARENA_CHEST_CLOSE), "list");
    script.start("list");
  }
};

TEST(ArenaChest, ANotFullChestIsNotTapped) {
  const OcrLines list = arena_list("每日挑战 3/5");
  ChestRig rig(list, "reward", ChoreRig::near({0.12, 0.76}));
  EXPECT_EQ(rig.b->_claim_arena_chest(list), "每日挑战宝箱进度 3/5，未满不领");
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(ArenaChest, AFullOrUnreadChestIsTappedAboveItsLabelOrAtTheFallback) {
  struct Case {
    std::string chest;
    FracPoint at;
  } cases[] = {
      {"每日挑战 5/5", {0.12, 0.76}},
      {"每日挑战 6/5", {0.12, 0.76}},
      {"每日挑战", {0.12, 0.76}},
      // No label: the fixed chest point.
      {"", autopilot::ARENA_CHEST},
  };
  for (const auto& c : cases) {
    const OcrLines list = arena_list(c.chest);
    ChestRig rig(list, "reward", ChoreRig::near(c.at));
    EXPECT_EQ(rig.b->_claim_arena_chest(list), "每日挑战宝箱已领取") << c.chest;
    EXPECT_EQ(rig.taps_near(c.at), 1) << c.chest;
    EXPECT_EQ(rig.taps_near(BoroughChoresMixin::ARENA_CHEST_CLOSE), 1) << c.chest;
    EXPECT_TRUE(rig.logged("竞技场：已领取每日挑战宝箱，关闭奖励窗口"));
    EXPECT_EQ(rig.script.current(), "list");
  }
}

// A count too long to hold is the largest count: a chest short of a total
// that long is left alone, a count that long is past any total and tapped.
TEST(ArenaChest, ACountTooLongToHoldDecidesAsTheLargest) {
  {
    const OcrLines list = arena_list("每日挑战 3/99999999999999999999");
    ChestRig rig(list, "reward", ChoreRig::near({0.12, 0.76}));
    EXPECT_EQ(rig.b->_claim_arena_chest(list), "每日挑战宝箱进度 3/9223372036854775807，未满不领");
    EXPECT_TRUE(rig.ch().clicks().empty());
  }
  for (const char* chest : {"每日挑战 99999999999999999999/5", "每日挑战 9223372036854775807/5"}) {
    const OcrLines list = arena_list(chest);
    ChestRig rig(list, "reward", ChoreRig::near({0.12, 0.76}));
    EXPECT_EQ(rig.b->_claim_arena_chest(list), "每日挑战宝箱已领取") << chest;
    EXPECT_EQ(rig.taps_near({0.12, 0.76}), 1) << chest;
  }
  // The longest total that fits is still a total.
  const OcrLines list = arena_list("每日挑战 3/9223372036854775807");
  ChestRig rig(list, "reward", ChoreRig::near({0.12, 0.76}));
  EXPECT_EQ(rig.b->_claim_arena_chest(list), "每日挑战宝箱进度 3/9223372036854775807，未满不领");
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(ArenaChest, AnyScreenButTheListIsTakenForTheRewardWindow) {
  const OcrLines list = arena_list("每日挑战 5/5");
  {
    // The list stays: nothing came up, likely claimed before.
    ChestRig rig(list, "list", ChoreRig::near({0.12, 0.76}));
    EXPECT_EQ(rig.b->_claim_arena_chest(list), "已点每日挑战宝箱(没有弹出奖励，可能已领过)");
  }
  {
    // A screen that cannot be read at all is not the list: the window's
    // closing tap follows.
    ChestRig rig(list, "blank", ChoreRig::near({0.12, 0.76}));
    EXPECT_EQ(rig.b->_claim_arena_chest(list), "每日挑战宝箱已领取");
    EXPECT_EQ(rig.taps_near(BoroughChoresMixin::ARENA_CHEST_CLOSE), 1);
    EXPECT_TRUE(rig.logged("竞技场：已领取每日挑战宝箱，关闭奖励窗口"));
  }
  {
    ChestRig rig(list, "reward", ChoreRig::near({0.12, 0.76}));
    auto flaky = std::make_shared<FlakyChannel>();
    flaky->fail_click = [](FracPoint p) { return p.y < 0.8; };
    rig.use(flaky);
    EXPECT_EQ(rig.b->_claim_arena_chest(list), "每日挑战宝箱点击失败");
  }
}

TEST(ArenaSnapshot, SavesTheLastFrameAndLogsWhere) {
  testkit::TempDir tmp;
  testkit::ScopedEnv env("LOCALAPPDATA", tmp.path().string());
  BoroughRig rig;
  rig.script.screen("list", arena_list(""));
  rig.script.start("list");
  // Before any frame: nothing written, nothing logged.
  rig.b->_save_arena_snapshot("没读到对手战力");
  EXPECT_TRUE(rig.logs.empty());
  ASSERT_TRUE(rig.b->ocr());
  rig.b->_save_arena_snapshot("没读到/对手:战力");
  ASSERT_EQ(rig.logs.size(), 1u);
  EXPECT_TRUE(rig.logged_start("竞技场：没读到/对手:战力，现场截图已保存："));
  const auto dir = tmp.path() / "VexoAssistant" / "logs" / "diagnostics";
  int pngs = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const auto name = e.path().filename().string();
    EXPECT_EQ(name.rfind("arena_", 0), 0u) << name;
    EXPECT_EQ(e.path().extension(), ".png");
    ++pngs;
  }
  EXPECT_EQ(pngs, 1);
}

TEST(ArenaSnapshot, AFailedSaveSaysSo) {
  testkit::TempDir tmp;
  // The log folder cannot be made under a file.
  const auto blocker = tmp.path() / "not_a_folder";
  std::ofstream(blocker) << "x";
  testkit::ScopedEnv env("LOCALAPPDATA", blocker.string());
  BoroughRig rig;
  rig.script.screen("list", arena_list(""));
  rig.script.start("list");
  ASSERT_TRUE(rig.b->ocr());
  rig.b->_save_arena_snapshot("没读到对手战力");
  EXPECT_EQ(rig.logs, (std::vector<std::string>{"竞技场截图保存失败"}));
}

}  // namespace
}  // namespace borough_chores::test
