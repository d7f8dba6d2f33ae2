#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lab_rig.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;

TEST(LabPage, WordsAfterBlanksAreRemoved) {
  struct Case {
    OcrLines lines;
    bool lab;
  } cases[] = {
      {{{"提 炼", 0.5, 0.9}, {"今日 剩余", 0.5, 0.85}}, true}, {{{"提炼", 0.5, 0.9}}, false},
      {{{"提炼", 0.5, 0.9}, {"炼晶实验室", 0.5, 0.1}}, true},  {{{"剩余", 0.5, 0.9}, {"炼晶", 0.5, 0.1}}, false},
      {{{"提\u3000炼", 0.5, 0.9}, {"剩余", 0.5, 0.1}}, true},  {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_is_lab_page(c.lines), c.lab) << testing::PrintToString(c.lines.size());
  EXPECT_FALSE(M::_is_lab_page(std::nullopt));
}

const OcrLines LAB_LINES = {{"炼晶实验室", 0.5, 0.08}, {"今日剩余", 0.4, 0.855}, {"提炼", 0.5, 0.91}};

// Home, and the lab showing the counts in turn: each refine tap on the lab
// page with count counts[i] shows counts[i + 1]; the last count stays.
struct LabFlow {
  LabRig rig{"lab0"};
  explicit LabFlow(const std::vector<std::string>& counts) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < counts.size(); ++i) names.push_back("lab" + std::to_string(i));
    rig.home_by_esc(names);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      rig.page(names[i], LAB_LINES, counts[i]);
      if (i + 1 < counts.size()) rig.script.on_tap(names[i], ChoreRig::near(M::LAB_BUTTON), names[i + 1]);
    }
    rig.script.start("home");
  }
  int refines() { return rig.taps_near(M::LAB_BUTTON); }
};

TEST(CrystalLab, LevelZeroSkipsWithoutInputAndUnreadRuns) {
  {
    LabFlow f({"0"});
    f.rig.b->options.fire_crystal = 0;
    const auto run = f.rig.b->refine_crystal_lab();
    EXPECT_EQ(run, (TaskResult{true, "炼晶实验室：火晶 1 级以下没有该功能，跳过"}));
    EXPECT_TRUE(f.rig.ch().clicks().empty());
    EXPECT_TRUE(f.rig.ch().keys().empty());
    EXPECT_EQ(run.tally.done, 0);
    EXPECT_FALSE(run.tally.pending);
    EXPECT_TRUE(f.rig.router->keys.empty());
  }
  {
    LabFlow f({"0"});
    EXPECT_EQ(f.rig.b->refine_crystal_lab(), (TaskResult{true, "炼晶实验室：今日次数已用完(本轮提炼 0 次)"}));
    EXPECT_EQ(f.rig.router->keys, std::vector<std::string>{"炼晶实验室"});
    EXPECT_EQ(f.refines(), 0);
    EXPECT_EQ(f.rig.script.current(), "home");
  }
}

TEST(CrystalLab, RefinesUntilTheCountIsUsedUpCountingEachDrop) {
  struct Case {
    std::vector<std::string> counts;
    int taps;
    int done;
  } cases[] = {
      {{"3", "2", "1", "0"}, 3, 3},
      {{"×4", "2", "0"}, 2, 4},
  };
  for (const auto& c : cases) {
    LabFlow f(c.counts);
    const auto run = f.rig.b->refine_crystal_lab();
    EXPECT_EQ(run, (TaskResult{true, "炼晶实验室：今日次数已用完(本轮提炼 " + std::to_string(c.done) + " 次)"}));
    EXPECT_EQ(f.refines(), c.taps);
    EXPECT_EQ(run.tally.done, c.done);
    EXPECT_FALSE(run.tally.pending);
    EXPECT_EQ(f.rig.logged_count("炼晶实验室：已提炼，剩余 "), c.taps);
    EXPECT_EQ(f.rig.script.current(), "home");
  }
  LabFlow f({"3", "2", "1", "0"});
  f.rig.b->refine_crystal_lab();
  EXPECT_TRUE(f.rig.logged("炼晶实验室：今日剩余 3 次"));
  EXPECT_TRUE(f.rig.logged("炼晶实验室：已提炼，剩余 0 次"));
}

TEST(CrystalLab, ACountThatStopsFallingEndsWithARetry) {
  // 5, 5, 4, 4, 4: the fall to 4 resets the count of taps without effect.
  LabFlow f({"5", "5", "4", "4", "4"});
  const auto run = f.rig.b->refine_crystal_lab();
  EXPECT_EQ(run,
            (TaskResult{true, "炼晶实验室：已提炼 1 次，剩余仍是 4 次，提炼后次数没减少(资源可能不足)，稍后再试"}));
  EXPECT_EQ(f.refines(), 4);
  EXPECT_TRUE(run.tally.pending);
  EXPECT_EQ(run.tally.done, 1);
  EXPECT_TRUE(f.rig.logged_start("炼晶实验室：提炼后次数不变，现场截图已保存："));
  // A count that rises (the day turned) is no fall either.
  LabFlow up({"2", "9", "9"});
  const auto rose = up.rig.b->refine_crystal_lab();
  EXPECT_TRUE(rose.ok);
  EXPECT_EQ(up.refines(), 2);
  EXPECT_EQ(rose.tally.done, 0);
  EXPECT_TRUE(rose.tally.pending);
}

TEST(CrystalLab, TheCapEndsTheRunWithRefinesLeft) {
  std::vector<std::string> counts;
  for (int n = 40; n >= 10; n -= 3) counts.push_back(std::to_string(n));
  counts.push_back("9");
  LabFlow f(counts);
  const auto run = f.rig.b->refine_crystal_lab();
  EXPECT_EQ(run, (TaskResult{true, "炼晶实验室：达到单次上限，已提炼 30 次，剩余 10 次"}));
  EXPECT_EQ(f.refines(), 10);
  EXPECT_TRUE(run.tally.pending);
  EXPECT_EQ(run.tally.done, M::LAB_MAX_REFINES);
}

TEST(CrystalLab, TheResultLayerIsClosedAndTheCountReadBehindIt) {
  LabRig rig("lab3");
  rig.home_by_esc({"lab3", "result", "lab2"});
  rig.page("lab3", LAB_LINES, "3");
  rig.page("result", {{"获得", 0.5, 0.4}, {"炼晶", 0.5, 0.5}}, "9");
  rig.page("lab2", LAB_LINES, "0");
  rig.script.on_tap("lab3", ChoreRig::near(M::LAB_BUTTON), "result");
  // The refine result is closed at (0.5, 0.78).
  rig.script.on_tap("result", ChoreRig::near({0.5, 0.78}), "lab2");
  rig.script.start("home");
  EXPECT_EQ(rig.b->refine_crystal_lab(), (TaskResult{true, "炼晶实验室：今日次数已用完(本轮提炼 3 次)"}));
  EXPECT_EQ(rig.taps_near(M::LAB_RESULT_CLOSE), 1);
}

TEST(CrystalLab, AnUnreadCountEndsTheRunAndCountsNothing) {
  {
    // The result never goes: eight closing taps, then the run gives up; the
    // message names the one refine the count proved, the tally none.
    LabRig rig("lab3");
    rig.home_by_esc({"lab3", "lab2", "result"});
    rig.page("lab3", LAB_LINES, "3");
    rig.page("lab2", LAB_LINES, "2");
    rig.page("result", {{"获得", 0.5, 0.4}});
    rig.script.on_tap("lab3", ChoreRig::near(M::LAB_BUTTON), "lab2");
    rig.script.on_tap("lab2", ChoreRig::near(M::LAB_BUTTON), "result");
    rig.script.start("home");
    const auto run = rig.b->refine_crystal_lab();
    EXPECT_EQ(run, (TaskResult{false, "炼晶实验室：提炼后没读到剩余次数，已提炼 1 次，停止"}));
    EXPECT_EQ(rig.taps_near(M::LAB_RESULT_CLOSE), 8);
    EXPECT_EQ(run.tally.done, 0);
    EXPECT_FALSE(run.tally.pending);
    EXPECT_TRUE(rig.logged_start("炼晶实验室：提炼后没读到剩余次数，现场截图已保存："));
  }
  {
    // No count at the entry: no refine at all.
    LabRig rig("lab");
    rig.home_by_esc({"lab"});
    rig.page("lab", LAB_LINES);
    rig.script.start("home");
    EXPECT_EQ(rig.b->refine_crystal_lab(), (TaskResult{false, "炼晶实验室：没读到今日剩余次数，未点击提炼"}));
    EXPECT_EQ(rig.taps_near(M::LAB_BUTTON), 0);
    EXPECT_TRUE(rig.logged_start("炼晶实验室：剩余次数没读到，现场截图已保存："));
  }
}

TEST(CrystalLab, AStopMidRunCountsNothingAndStaysPut) {
  LabFlow f({"3", "2", "1", "0"});
  f.rig.stop_on("lab2");
  const auto run = f.rig.b->refine_crystal_lab();
  EXPECT_EQ(run, (TaskResult{false, "炼晶实验室：点击提炼失败或已停止"}));
  EXPECT_EQ(f.refines(), 2);
  EXPECT_EQ(run.tally.done, 0);
  // A stop does not go home.
  EXPECT_EQ(f.rig.script.current(), "lab2");
  EXPECT_TRUE(f.rig.ch().keys().empty());
}

// A shortage shows no prompt of its own: whatever covers the lab after a
// refine, its words included, gets the result's close tap, and the count
// that stops falling ends the run.
TEST(CrystalLab, WhateverCoversTheLabGetsTheCloseTap) {
  LabRig rig("lab3");
  rig.home_by_esc({"lab2"});
  rig.page("lab3", LAB_LINES, "3");
  rig.page("lab2", LAB_LINES, "2");
  rig.page("short", {{"资源不足", 0.5, 0.3}, {"获取更多", 0.5, 0.6}, {"购买", 0.8, 0.78}});
  rig.script.on_tap("lab3", ChoreRig::near(M::LAB_BUTTON), "lab2");
  rig.script.on_tap("lab2", ChoreRig::near(M::LAB_BUTTON), "short");
  rig.script.on_tap("short", ChoreRig::near(M::LAB_RESULT_CLOSE), "lab2");
  rig.script.start("home");
  const auto run = rig.b->refine_crystal_lab();
  EXPECT_EQ(run,
            (TaskResult{true, "炼晶实验室：已提炼 1 次，剩余仍是 2 次，提炼后次数没减少(资源可能不足)，稍后再试"}));
  EXPECT_EQ(rig.taps_near(M::LAB_BUTTON), 3);
  EXPECT_EQ(rig.taps_near(M::LAB_RESULT_CLOSE), 2);
  // The back key only on the way home, once the lab page shows again.
  EXPECT_EQ(rig.ch().keys().size(), 1u);
  EXPECT_TRUE(run.tally.pending);
  EXPECT_EQ(run.tally.done, 1);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(CrystalLab, NavigationFailuresReturnHome) {
  {
    LabFlow f({"3"});
    f.rig.router->ok = false;
    EXPECT_EQ(f.rig.b->refine_crystal_lab(), (TaskResult{false, "建筑导航：没有「炼晶实验室」的路线，请先标定"}));
  }
  {
    LabRig rig("hall");
    rig.home_by_esc({"hall"});
    rig.page("hall", {{"城镇大厅", 0.5, 0.1}});
    rig.script.start("home");
    EXPECT_EQ(rig.b->refine_crystal_lab(), (TaskResult{false, "炼晶实验室：点进去后没看到实验室界面"}));
    EXPECT_EQ(rig.script.current(), "home");
  }
  {
    LabRig rig("lab");
    rig.script.screen("nowhere", {{"设置", 0.5, 0.1}});
    rig.script.start("nowhere");
    EXPECT_EQ(rig.b->refine_crystal_lab(), (TaskResult{false, "炼晶实验室：未确认回到主界面"}));
    EXPECT_TRUE(rig.router->keys.empty());
  }
}

TEST(LabSnapshot, NothingWithoutAFrame) {
  LabRig rig("lab");
  rig.b->_save_lab_snapshot("剩余次数没读到");
  EXPECT_TRUE(rig.logs.empty());
}

}  // namespace
}  // namespace borough_chores::test
