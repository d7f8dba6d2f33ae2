#include <gtest/gtest.h>

#include "common/clock.h"
#include "legion_rig.h"

namespace legion_chores::test {
namespace {

using autopilot::OcrRows;

TEST(SnowHelmet, CounterTextsAndRegion) {
  struct Case {
    std::string text;
    double x, y;
    std::optional<SnowHelmet> want;
  };
  const std::vector<Case> cases = {
      {"12 / 20", 0.80, 0.85, SnowHelmet{12, 20, {0.80, 0.82}}},
      {"20|20", 0.8, 0.8, SnowHelmet{20, 20, {0.8, 0.77}}},
      {"20\\20", 0.8, 0.8, SnowHelmet{20, 20, {0.8, 0.77}}},
      {"20／20", 0.8, 0.8, SnowHelmet{20, 20, {0.8, 0.77}}},
      {"20╱20", 0.8, 0.8, SnowHelmet{20, 20, {0.8, 0.77}}},
      {"20l20", 0.8, 0.8, std::nullopt},
      {"20120", 0.8, 0.8, std::nullopt},
      {"0/5", 0.8, 0.8, SnowHelmet{0, 5, {0.8, 0.77}}},
      {"0/0", 0.8, 0.8, std::nullopt},
      {"21/20", 0.8, 0.8, std::nullopt},
      {"1234/5", 0.8, 0.8, std::nullopt},
      {"12/20次", 0.8, 0.8, std::nullopt},
      {"１２/２０", 0.8, 0.8, SnowHelmet{12, 20, {0.8, 0.77}}},
      {"007/010", 0.8, 0.8, SnowHelmet{7, 10, {0.8, 0.77}}},
      {"1/2", 0.55, 0.8, std::nullopt},
      {"1/2", 0.99, 0.8, std::nullopt},
      {"1/2", 0.8, 0.68, std::nullopt},
      {"1/2", 0.8, 0.95, std::nullopt},
      {"1/2", 0.56, 0.69, SnowHelmet{1, 2, {0.56, 0.69 - 0.03}}},
  };
  for (const auto& c : cases) {
    const auto got = LegionChoresMixin::_snow_helmet({{c.text, c.x, c.y}});
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->done, c.want->done) << c.text;
    EXPECT_EQ(got->total, c.want->total) << c.text;
    EXPECT_NEAR(got->pos.x, c.want->pos.x, 1e-9) << c.text;
    EXPECT_NEAR(got->pos.y, c.want->pos.y, 1e-9) << c.text;
  }
}

TEST(SnowHelmet, TheCounterFurthestTowardTheLowerRightWins) {
  auto got = LegionChoresMixin::_snow_helmet({{"1/9", 0.60, 0.90}, {"2/9", 0.90, 0.70}});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->done, 2);
  // Equal sums: the greater done.
  got = LegionChoresMixin::_snow_helmet({{"3/9", 0.70, 0.80}, {"5/9", 0.80, 0.70}, {"4/9", 0.75, 0.75}});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->done, 5);
}

TEST(SnowHelmet, ZoomMapsTheCropBackToThePicture) {
  LegionRig rig;
  rig.script.set_band(LegionChoresMixin::SNOW_HELMET_REGION);
  testkit::Screen home;
  home.name = "home";
  home.lines = autopilot::test::home_rows();
  home.band_lines = {{"3/10", 0.77, 0.815}};
  rig.script.screen(home);
  rig.script.start("home");
  EXPECT_FALSE(rig.l->_snow_helmet_zoom());  // no frame read yet
  const auto found = rig.l->_snow_find_helmet(1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->done, 3);
  EXPECT_NEAR(found->pos.x, 0.77, 0.01);
  EXPECT_NEAR(found->pos.y, 0.785, 0.01);
}

TEST(SnowHelmet, SearchCountsCapturesAndPauses) {
  LegionRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.start("home");
  const double t0 = common::monotonic();
  EXPECT_FALSE(rig.l->_snow_find_helmet(3));
  EXPECT_EQ(rig.script.grabs_of("home"), 3);
  EXPECT_GE(common::monotonic() - t0, 2 * 0.6 * 0.75);
  EXPECT_FALSE(rig.l->_snow_find_helmet(0));
  EXPECT_EQ(rig.script.grabs_of("home"), 3);
}

TEST(SnowHelmet, AStopDuringTheFirstPauseEndsTheSearchAfterOneCapture) {
  LegionRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.start("home");
  rig.s->stop();
  EXPECT_FALSE(rig.l->_snow_find_helmet(3));
  EXPECT_EQ(rig.script.grabs_of("home"), 1);
}

struct SnowFlow {
  LegionRig rig;
  SnowFlow() {
    rig.home_by_esc({"scene", "settings", "result", "ended", "side"});
    rig.sidebar({{"雪原游历", 0.3, 0.4}, {"可游历", 0.3, 0.42}});
    rig.on_entry(0.4, "scene");
    rig.script.screen("scene", {{"100/100", 0.8, 0.04}, {"挂机", 0.85, 0.9}, {"下一站", 0.5, 0.9}});
    rig.script.on_tap("scene", ChoreRig::near({0.85, 0.9}), "settings");
    rig.script.screen("settings", {{"游历挂机", 0.5, 0.3}, {"20", 0.7, 0.55}, {"20", 0.5, 0.66}});
    rig.script.on_tap("settings", ChoreRig::near({0.5, 0.66}), "running");
    rig.script.screen("running", {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}, {"0/20", 0.85, 0.88}});
    rig.script.start("home");
  }
};

TEST(SnowJourney, RunningIdleRunReportsItsEndAndTapsNothing) {
  LegionRig rig;
  rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}, {"49/50", 0.85, 0.88}});
  rig.script.start("home");
  const double now = common::now();
  EXPECT_EQ(rig.l->snow_journey(), (TaskResult{true, "雪原游历：挂机进行中 49/50，约8秒后收取"}));
  ASSERT_TRUE(rig.last("snow_deadline"));
  EXPECT_NEAR(rig.last("snow_deadline")->get<double>(), now + 8, 0.5);
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_EQ(rig.states.front(), (std::pair<std::string, std::string>{"running", "托管 · 雪原游历"}));
}

TEST(SnowJourney, StartsAnIdleRunAtOneHundredAndReadsTheNewHelmet) {
  SnowFlow f;
  auto& rig = f.rig;
  const double now = common::now();
  EXPECT_EQ(rig.l->snow_journey(), (TaskResult{true, "雪原游历：已启动20次挂机，约103秒后收取"}));
  EXPECT_NEAR(rig.last("snow_deadline")->get<double>(), now + 103, 30);
  EXPECT_EQ(rig.taps_near({0.5, 0.66}), 1);
}

// Any counter read after the start confirms it, a full one too.
TEST(SnowJourney, AFullCounterRightAfterTheStartConfirmsItWithTheShortestWait) {
  SnowFlow f;
  auto& rig = f.rig;
  rig.script.screen("running", {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}, {"10/10", 0.85, 0.88}});
  const double now = common::now();
  EXPECT_EQ(rig.l->snow_journey(), (TaskResult{true, "雪原游历：已启动20次挂机，约3秒后收取"}));
  EXPECT_EQ(rig.taps_near({0.5, 0.66}), 1);
  EXPECT_EQ(rig.script.reads_of("running"), 1);
  ASSERT_TRUE(rig.last("snow_deadline"));
  EXPECT_NEAR(rig.last("snow_deadline")->get<double>(), now + 3, 30);
}

TEST(SnowJourney, AnUnconfirmedSceneGoesHomeAfterEightLooks) {
  // No next-stop sign, or two idle entries: the scene is not the journey's.
  for (const OcrLines& scene :
       {OcrLines{{"100/100", 0.8, 0.04}, {"挂机", 0.85, 0.9}},
        OcrLines{{"100/100", 0.8, 0.04}, {"挂机", 0.85, 0.9}, {"挂机", 0.8, 0.92}, {"下一站", 0.5, 0.9}}}) {
    SnowFlow f;
    auto& rig = f.rig;
    rig.script.screen("scene", scene);
    const double t0 = common::monotonic();
    EXPECT_EQ(rig.l->snow_journey(), (TaskResult{false, "雪原游历：未确认游历场景或挂机入口"}));
    // Eight looks, and the one of the way home.
    EXPECT_EQ(rig.script.reads_of("scene"), 8 + 1);
    EXPECT_GE(common::monotonic() - t0, 8 * 0.5);
    EXPECT_EQ(rig.taps_near({0.85, 0.9}), 0);
    EXPECT_EQ(rig.script.current(), "home");
  }
}

TEST(SnowJourney, CounterBelowOneHundredOrPromptLeavesTheStartButtonAlone) {
  {
    SnowFlow f;
    f.rig.script.screen("scene", {{"99/100", 0.8, 0.04}, {"挂机", 0.85, 0.9}, {"下一站", 0.5, 0.9}});
    EXPECT_EQ(f.rig.l->snow_journey(), (TaskResult{true, "雪原游历：当前次数99，不足100，不挂机"}));
    EXPECT_EQ(f.rig.taps_near({0.85, 0.9}), 0);
  }
  for (const std::string word : {"钻石", "购买", "体力不足"}) {
    SnowFlow f;
    f.rig.script.screen("settings", {{"游历挂机", 0.5, 0.3}, {"20", 0.7, 0.55}, {"20", 0.5, 0.66}, {word, 0.5, 0.8}});
    EXPECT_EQ(f.rig.l->snow_journey(), (TaskResult{false, "雪原游历：挂机出现购买或不足提示，已停止"})) << word;
    EXPECT_EQ(f.rig.taps_near({0.5, 0.66}), 0) << word;
    EXPECT_EQ(f.rig.taps_near({0.5, 0.8}), 0) << word;
  }
}

TEST(SnowJourney, ACounterOrASettingsPageNotReadUniquelyStartsNothing) {
  struct SceneCase {
    OcrLines counter;
    std::string message;
  };
  const SceneCase scenes[] = {
      {{}, "雪原游历：当前次数未识别，不足100，不挂机"},
      {{{"100/100", 0.8, 0.08}}, "雪原游历：当前次数未识别，不足100，不挂机"},
      {{{"100/100", 0.55, 0.04}}, "雪原游历：当前次数未识别，不足100，不挂机"},
      {{{"100 ／ 100", 0.8, 0.04}, {"100/100", 0.9, 0.03}}, "雪原游历：当前次数100，不足100，不挂机"},
  };
  for (const auto& c : scenes) {
    SnowFlow f;
    OcrLines scene = {{"挂机", 0.85, 0.9}, {"下一站", 0.5, 0.9}};
    scene.insert(scene.end(), c.counter.begin(), c.counter.end());
    f.rig.script.screen("scene", scene);
    EXPECT_EQ(f.rig.l->snow_journey(), (TaskResult{true, c.message})) << c.message;
    EXPECT_EQ(f.rig.taps_near({0.85, 0.9}), 0);
  }
  // The settings page: the amount is looked at before the prompt words.
  const OcrLines settings[] = {
      {{"游历挂机", 0.5, 0.3}, {"0", 0.7, 0.55}, {"20", 0.5, 0.66}},
      {{"游历挂机", 0.5, 0.3}, {"20", 0.7, 0.55}, {"20", 0.75, 0.56}, {"20", 0.5, 0.66}},
      {{"游历挂机", 0.5, 0.3}, {"20", 0.7, 0.55}},
      {{"游历挂机", 0.5, 0.3}, {"20", 0.5, 0.66}, {"钻石不足", 0.5, 0.8}},
  };
  for (const auto& page : settings) {
    SnowFlow f;
    f.rig.script.screen("settings", page);
    EXPECT_EQ(f.rig.l->snow_journey(), (TaskResult{false, "雪原游历：挂机次数或蓝色按钮未确认，未启动"}));
    EXPECT_EQ(f.rig.taps_near({0.5, 0.66}), 0);
  }
  {
    // The settings title never shows: six looks, 0.5 s after each.
    SnowFlow f;
    f.rig.script.screen("settings", {{"挂机", 0.5, 0.5}});
    const double t0 = common::monotonic();
    EXPECT_EQ(f.rig.l->snow_journey(), (TaskResult{false, "雪原游历：未打开挂机设置（可能未解锁）"}));
    EXPECT_EQ(f.rig.script.reads_of("settings"), 6 + 1);
    EXPECT_GE(common::monotonic() - t0, 6 * 0.5 * 0.75);
  }
}

// Numbers of more digits than the integer holds are the numbers the game
// shows: a counter past 100 starts the run, an amount past the range is a
// positive amount and a button of such digits is the button.
TEST(SnowJourney, NumbersOfMoreDigitsThanTheIntegerHoldsReadAsShown) {
  const std::string many = "99999999999999999999";
  {
    SnowFlow f;
    f.rig.script.screen("scene", {{many + "/100", 0.8, 0.04}, {"挂机", 0.85, 0.9}, {"下一站", 0.5, 0.9}});
    f.rig.script.screen("settings", {{"游历挂机", 0.5, 0.3}, {"０" + many, 0.7, 0.55}, {many, 0.5, 0.66}});
    EXPECT_EQ(f.rig.l->snow_journey(), (TaskResult{true, "雪原游历：已启动" + many + "次挂机，约103秒后收取"}));
    EXPECT_EQ(f.rig.taps_near({0.5, 0.66}), 1);
  }
  {
    // Leading zeros are no digits of the count.
    SnowFlow f;
    f.rig.script.screen("scene", {{"000000000000000000099/100", 0.8, 0.04}, {"挂机", 0.85, 0.9}, {"下一站", 0.5, 0.9}});
    EXPECT_EQ(f.rig.l->snow_journey(), (TaskResult{true, "雪原游历：当前次数99，不足100，不挂机"}));
    EXPECT_EQ(f.rig.taps_near({0.85, 0.9}), 0);
  }
}

TEST(SnowJourney, FinishedRunIsEndedAndCollected) {
  // The end button read with ASCII blanks inside.
  for (const std::string end : {"结 束挂机", "结 束 挂机 "}) {
    LegionRig rig;
    rig.home_by_esc({"journey", "result"});
    rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}, {"50/50", 0.85, 0.88}});
    rig.script.screen("done_home", autopilot::test::home_rows());
    rig.script.on_tap("home", ChoreRig::near({0.85, 0.85}), "journey");
    rig.script.screen("journey", {{end, 0.5, 0.8}});
    rig.script.on_tap("journey", ChoreRig::near({0.5, 0.8}), "result");
    rig.script.screen("result", {{"游历结束", 0.5, 0.3}, {"点击任意位置继续", 0.5, 0.9}});
    rig.script.on_tap("result", ChoreRig::near({0.5, 0.5}), "done_home");
    rig.script.start("home");
    EXPECT_EQ(rig.l->snow_journey(), (TaskResult{true, "雪原游历：挂机已结束并领取奖励"})) << end;
    ASSERT_TRUE(rig.last("snow_deadline"));
    EXPECT_TRUE(rig.last("snow_deadline")->is_null());
  }
}

TEST(SnowJourney, AnEndButtonSplitByAnIdeographicBlankIsNotTheEndButton) {
  // Only ASCII blanks are dropped from the end button's text.
  LegionRig rig;
  rig.home_by_esc({"journey"});
  rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}, {"50/50", 0.85, 0.88}});
  rig.script.on_tap("home", ChoreRig::near({0.85, 0.85}), "journey");
  rig.script.screen("journey", {{"结\u3000束挂机", 0.5, 0.8}});
  rig.script.start("home");
  EXPECT_EQ(rig.l->snow_journey(), (TaskResult{false, "雪原游历：未见结束挂机按钮"}));
  EXPECT_EQ(rig.taps_near({0.5, 0.8}), 0);
  EXPECT_EQ(rig.script.reads_of("journey"), 8 + 1);  // and the way home's
  EXPECT_FALSE(rig.last("snow_deadline"));
}

// The close-out has no failure of its own: after six reads that still show
// the run, the deadline is cleared and the way home gives the result.
TEST(SnowJourney, ACloseOutThatStillShowsTheRunEndsAfterSixReads) {
  struct Case {
    OcrLines after;
    int reads;  // six close-out reads and the way home's
  } cases[] = {
      {{{"结束挂机", 0.5, 0.8}}, 6 + 1},
      {{{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}, {"50/50", 0.85, 0.88}}, 6},
  };
  for (const Case& c : cases) {
    LegionRig rig;
    rig.home_by_esc({"journey", "stuck"});
    rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}, {"50/50", 0.85, 0.88}});
    rig.script.on_tap("home", ChoreRig::near({0.85, 0.85}), "journey");
    rig.script.screen("journey", {{"结束挂机", 0.5, 0.8}});
    rig.script.screen("stuck", c.after);
    rig.script.on_tap("journey", ChoreRig::near({0.5, 0.8}), "stuck");
    rig.script.start("home");
    const double t0 = common::monotonic();
    EXPECT_EQ(rig.l->snow_journey(), (TaskResult{true, "雪原游历：挂机已结束并领取奖励"}));
    EXPECT_EQ(rig.taps_near({0.5, 0.8}), 1);
    EXPECT_EQ(rig.script.reads_of("stuck"), c.reads);
    EXPECT_GE(common::monotonic() - t0, 6 * 0.5 * 0.75);
    ASSERT_TRUE(rig.last("snow_deadline"));
    EXPECT_TRUE(rig.last("snow_deadline")->is_null());
  }
}

TEST(SnowJourney, AStopDuringTheHelmetPauseIsNoHelmetAndTheNextStepReportsIt) {
  LegionRig rig;
  rig.sidebar({{"雪原游历", 0.3, 0.4}, {"可游历", 0.3, 0.42}});
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.screen("home_stopping", autopilot::test::home_rows());
  // The stop arrives while the first helmet read pauses.
  rig.script.after("home", 0.1, "home_stopping");
  rig.script.on_enter([&](const std::string& name) {
    if (name == "home_stopping") rig.s->stop();
  });
  rig.script.start("home");
  // The search gives no reading; the sidebar step then fails on the stop.
  EXPECT_EQ(rig.l->snow_journey(), (TaskResult{false, "未定位侧栏雪原游历入口（可能次数未满）"}));
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_FALSE(rig.last("snow_deadline"));
}

}  // namespace
}  // namespace legion_chores::test
