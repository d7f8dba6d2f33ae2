// The hero-journey battle wait over the screen script: auto play and double
// speed switched on with a bounded number of taps, the result's exit tap
// confirmed by a fresh read, and the ends that give up.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "intel_rig.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

using L = common::OcrLines;

const FracPoint AUTO{0.92, 0.67};
const FracPoint SPEED{0.9, 0.75};
const FracPoint EXIT{0.5, 0.88};
const FracRegion AUTO_BOX{0.88, 0.655, 0.95, 0.7};
const testkit::Color ORANGE(0, 160, 255);

// The battle scene: its auto button and the speed label.
L battle(const std::string& speed = "x1", bool with_auto = true) {
  L l = {{"第1回合", 0.5, 0.1}};
  if (with_auto) l.push_back({"自动", AUTO.x, AUTO.y});
  if (!speed.empty()) l.push_back({speed, SPEED.x, SPEED.y});
  return l;
}
void paint_on(common::Frame& f) { testkit::fill(f, AUTO_BOX, ORANGE); }
const L RESULT = {{"胜利", 0.5, 0.3}, {"点击任意位置退出", 0.5, 0.7}, {"退出", EXIT.x, EXIT.y}};

TEST(BattleWait, AutoThenSpeedThenTheConfirmedExit) {
  IntelRig rig;
  rig.script.screen("off", battle());
  rig.script.screen("auto_on", battle(), paint_on);
  rig.script.screen("fast", battle("x2"), paint_on);
  rig.script.screen("result", RESULT);
  rig.script.screen("intel", intel_map());
  rig.script.on_tap("off", ChoreRig::near(AUTO), "auto_on");
  rig.script.on_tap("auto_on", ChoreRig::near(SPEED), "fast");
  rig.script.after("fast", 5, "result");
  rig.script.on_tap("result", ChoreRig::near(EXIT), "intel");
  rig.script.start("off");
  EXPECT_TRUE(rig.i()._wait_intel_battle());
  EXPECT_EQ(rig.taps_near(AUTO), 1);
  EXPECT_EQ(rig.taps_near(SPEED), 1);
  EXPECT_EQ(rig.taps_near(EXIT), 1);
  EXPECT_EQ(rig.ch().clicks().size(), 3u);
  EXPECT_TRUE(rig.logged("情报战斗：开启自动，等待橙色状态确认"));
  EXPECT_TRUE(rig.logged("情报战斗：切换 X2，等待状态确认"));
  EXPECT_TRUE(rig.logged("情报战斗结束，已点击退出"));
}

TEST(BattleWait, EndsWithoutAnExitTap) {
  struct Case {
    const char* what;
    L lines;
    bool orange;
    bool want;
    int grabs;  // polls used
  };
  const Case cases[] = {
      {"the intel map already shown", intel_map(), false, true, 1},
      {"the home screen already shown", autopilot::test::home_rows(), false, true, 1},
      // The battle plays on at double speed and never ends within the limit.
      {"a battle that never ends", battle("x2"), true, false, 90},
      // A victory whose exit button is never read: nothing is tapped.
      {"a result without its exit", {{"胜利", 0.5, 0.3}, {"退出", 0.5, 0.5}}, false, false, 90},
      // The band's bounds are strict: a label on its edge is no speed label.
      {"a speed label on the band's edge", {{"自动", AUTO.x, AUTO.y}, {"x1", 0.84, 0.75}}, true, false, 90},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("scene", c.lines, c.orange ? testkit::Painter(paint_on) : testkit::Painter());
    rig.script.start("scene");
    EXPECT_EQ(rig.i()._wait_intel_battle(), c.want) << c.what;
    EXPECT_TRUE(rig.ch().clicks().empty()) << c.what;
    EXPECT_EQ(rig.script.grabs_of("scene"), c.grabs) << c.what;
  }
}

TEST(BattleWait, AResultThatStaysAfterTheExitTapIsNoExit) {
  for (const bool empty_reads : {false, true}) {
    IntelRig rig;
    rig.script.screen("result", RESULT);
    // After the tap only the tap hint stays, or every read comes back empty.
    rig.script.screen("hint", empty_reads ? L{} : L{{"点击任意位置退出", 0.5, 0.8}});
    rig.script.on_tap("result", ChoreRig::near(EXIT), "hint");
    rig.script.start("result");
    EXPECT_FALSE(rig.i()._wait_intel_battle()) << empty_reads;
    EXPECT_EQ(rig.ch().clicks().size(), 1u);
    EXPECT_TRUE(rig.logged("情报战斗结束，已点击退出"));
    // Twelve reads; an empty one is read once more deep.
    EXPECT_EQ(rig.script.reads_of("hint"), empty_reads ? 24 : 12) << empty_reads;
  }
}

TEST(BattleWait, ControlsThatNeverTakeAreTappedThreeTimesEach) {
  {
    IntelRig rig;
    rig.script.screen("off", battle("x2"));
    rig.script.start("off");
    EXPECT_FALSE(rig.i()._wait_intel_battle());
    EXPECT_EQ(rig.taps_near(AUTO), 3);
    EXPECT_EQ(rig.ch().clicks().size(), 3u);
    EXPECT_TRUE(rig.logged("情报战斗：自动状态未确认，停止切换"));
  }
  {
    IntelRig rig;
    rig.script.screen("slow", battle("x 1"), paint_on);
    rig.script.start("slow");
    EXPECT_FALSE(rig.i()._wait_intel_battle());
    EXPECT_EQ(rig.taps_near(SPEED), 3);
    EXPECT_EQ(rig.ch().clicks().size(), 3u);
    EXPECT_FALSE(rig.logged("情报战斗：自动状态未确认，停止切换"));
  }
}

TEST(BattleWait, WithoutTheAutoWordTheSpeedIsStillSwitched) {
  IntelRig rig;
  rig.script.screen("slow", battle("x1", false));
  rig.script.screen("intel", intel_map());
  rig.script.on_tap("slow", ChoreRig::near(SPEED), "intel");
  rig.script.start("slow");
  EXPECT_TRUE(rig.i()._wait_intel_battle());
  EXPECT_EQ(rig.taps_near(SPEED), 1);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
}

TEST(BattleWait, AStopOrARefusedTapEndsTheWaitWithNoFurtherTap) {
  {
    IntelRig rig;
    rig.script.screen("off", battle());
    rig.script.screen("off2", battle());
    rig.script.on_tap("off", ChoreRig::near(AUTO), "off2");
    rig.script.on_enter([&](const std::string& n) {
      if (n == "off2") rig.s->stop();
    });
    rig.script.start("off");
    EXPECT_FALSE(rig.i()._wait_intel_battle());
    EXPECT_EQ(rig.ch().clicks().size(), 1u);
    EXPECT_EQ(rig.script.grabs_of("off2"), 0);
  }
  {
    IntelRig rig;
    rig.script.screen("off", battle());
    rig.script.start("off");
    rig.ch().set_fail_inputs(true);
    EXPECT_FALSE(rig.i()._wait_intel_battle());
    EXPECT_FALSE(rig.logged("情报战斗：开启自动，等待橙色状态确认"));
  }
}

TEST(BattleOrange, MoreThanAFifthOfTheBoxAndNothingOutsideTheFrame) {
  common::Frame f = testkit::blank(100, 100);
  const FracRegion all{0.0, 0.0, 1.0, 1.0};
  // Exactly a fifth is not enough.
  f(cv::Rect(0, 0, 100, 20)).setTo(ORANGE);
  EXPECT_FALSE(HostingIntelMixin::_battle_orange(f, all));
  f(cv::Rect(0, 20, 1, 1)).setTo(ORANGE);
  EXPECT_TRUE(HostingIntelMixin::_battle_orange(f, all));
  // Pale or dark orange is not the lit state.
  common::Frame pale = testkit::blank(100, 100, testkit::Color(150, 190, 230));
  EXPECT_FALSE(HostingIntelMixin::_battle_orange(pale, all));
  common::Frame lit = testkit::blank(100, 100, ORANGE);
  EXPECT_FALSE(HostingIntelMixin::_battle_orange(lit, {1.1, 1.1, 1.3, 1.3}));
  EXPECT_FALSE(HostingIntelMixin::_battle_orange(lit, {0.5, 0.5, 0.5, 0.9}));
}

}  // namespace
}  // namespace scout_chores::test
