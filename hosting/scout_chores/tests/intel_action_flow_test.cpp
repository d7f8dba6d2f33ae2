// The detail action, the quick intel run, the stamina popup and the way to
// the intel map over the screen script.

#include <gtest/gtest.h>

#include <limits>

#include "autopilot/feature_pages_intel.h"
#include "intel_rig.h"
#include "testing/fake_clock.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

using L = common::OcrLines;

const FracPoint MARCH{0.5, 0.6};
const FracPoint FORMATION_MARCH{0.8, 0.93};

struct ActionFlow {
  IntelRig rig;
  ActionFlow() {
    rig.script.screen("detail", {{"击败野兽", 0.5, 0.3}, {"出征", MARCH.x, MARCH.y}});
    rig.script.start("detail");
  }
};

TEST(IntelActionFlow, MarchCountsOnlyOnceTheFormationPageShows) {
  ActionFlow f;
  f.rig.script.screen("formation", {{"编队", 0.5, 0.1}, {"出征", FORMATION_MARCH.x, FORMATION_MARCH.y}});
  f.rig.script.on_tap("detail", ChoreRig::near(MARCH), "formation");
  EXPECT_TRUE(f.rig.i()._intel_action("出征", INTEL_DETAIL_REGION));
  EXPECT_EQ(f.rig.ch().clicks().size(), 1u);
}

// A tap on the detail is proven by the step after it: three clean readings
// confirm it, and the queue-full prompt in any of the three blocks it.
TEST(IntelActionFlow, ThreeCleanChecksConfirmATapOnTheDetail) {
  const L unchanged = {{"击败野兽", 0.5, 0.3}, {"出征", MARCH.x, MARCH.y}};
  const L full = {{"没有空闲行军队列", 0.5, 0.4}};
  // The reading after the tap that shows the prompt; the fourth is never made.
  for (const int full_at : {0, 1, 2, 3}) {
    ActionFlow f;
    testkit::Screen after;
    after.name = "after";
    for (int i = 0; i < 4; ++i) after.reads.push_back(i == full_at ? full : unchanged);
    f.rig.script.screen(after);
    f.rig.script.on_tap("detail", ChoreRig::near(MARCH), "after");
    EXPECT_EQ(f.rig.i()._intel_action("出征", INTEL_DETAIL_REGION), full_at == 3) << full_at;
    EXPECT_EQ(f.rig.i()._intel_queue_blocked, full_at < 3) << full_at;
    EXPECT_EQ(f.rig.i()._intel_action_reason, "操作停止或点击失败");
    EXPECT_EQ(f.rig.ch().clicks().size(), 1u);
  }
}

// The formation's march is confirmed like any tap but the rescue: three clean
// readings, whatever page they show.
TEST(IntelActionFlow, AFormationMarchIsConfirmedByThreeCleanChecks) {
  IntelRig rig;
  rig.script.screen("formation", {{"编队", 0.5, 0.1}, {"出征", FORMATION_MARCH.x, FORMATION_MARCH.y}});
  rig.script.start("formation");
  EXPECT_TRUE(rig.i()._intel_action("出征", INTEL_FORMATION_REGION));
  EXPECT_EQ(rig.i()._intel_action_reason, "操作停止或点击失败");
  EXPECT_FALSE(rig.i()._intel_queue_blocked);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
  // One reading finds the button, three confirm the tap.
  EXPECT_EQ(rig.script.reads_of("formation"), 4);
}

TEST(IntelActionFlow, TheFormationMarchNeedsTheMapBack) {
  IntelRig rig;
  rig.script.screen("formation", {{"出征", FORMATION_MARCH.x, FORMATION_MARCH.y}});
  rig.script.screen("map", {{"行军 1/3", 0.1, 0.15}, {"城镇", 0.9, 0.95}});
  rig.script.on_tap("formation", ChoreRig::near(FORMATION_MARCH), "map");
  rig.script.start("formation");
  EXPECT_TRUE(rig.i()._intel_action("出征", INTEL_FORMATION_REGION));
}

TEST(IntelActionFlow, TwoMarchButtonsAreNeverTappedAndAFullCounterBlocks) {
  IntelRig rig;
  rig.script.screen("detail", {{"出征", 0.3, 0.6}, {"出征", 0.7, 0.6}, {"行军 3/3", 0.1, 0.15}, {"城镇", 0.9, 0.95}});
  rig.script.start("detail");
  EXPECT_FALSE(rig.i()._intel_action("出征", INTEL_DETAIL_REGION));
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_TRUE(rig.i()._intel_queue_blocked);
}

TEST(IntelActionFlow, TheQueueFullPromptAfterTheTapBlocks) {
  ActionFlow f;
  f.rig.script.screen("full", {{"没有空闲行军队列", 0.5, 0.4}});
  f.rig.script.on_tap("detail", ChoreRig::near(MARCH), "full");
  EXPECT_FALSE(f.rig.i()._intel_action("出征", INTEL_DETAIL_REGION));
  EXPECT_TRUE(f.rig.i()._intel_queue_blocked);
  EXPECT_EQ(f.rig.i()._intel_action_reason, "操作停止或点击失败");
}

TEST(IntelActionFlow, AStaminaPopupOnTheFirstReadingIsHandedToTheStaminaStop) {
  IntelRig rig;
  rig.script.screen("stamina", {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"5/200", 0.5, 0.2}});
  rig.script.screen("map", intel_map());
  rig.script.on_tap("stamina", ChoreRig::near(autopilot::STAMINA_CLOSE), "map");
  rig.script.start("stamina");
  EXPECT_FALSE(rig.i()._intel_action("营救", INTEL_DETAIL_REGION));
  EXPECT_EQ(rig.i()._intel_stamina, std::optional<std::string>("wait"));
  EXPECT_EQ(rig.i()._intel_action_reason, "体力不足，不自动购买");
  EXPECT_TRUE(rig.reported("stamina_wait_until"));
}

// A rescue counts once its button word, its green button and the window's
// title are all gone; a reward layer in their place is closed.
TEST(IntelActionFlow, ARescueIsDoneOnlyOnceItsButtonAndTitleLeave) {
  const FracPoint rescue{0.5, 0.6};
  const L detail = {{"营救幸存者", 0.5, 0.3}, {"营救", rescue.x, rescue.y}};
  struct Case {
    const char* what;
    L after;
    bool ok;
    int reads;  // readings of the screen after the tap
  };
  const Case cases[] = {
      {"both gone", intel_map(), true, 1},
      {"the title moved out of its box", {{"营救幸存者", 0.5, 0.5}}, true, 1},
      {"the word stays", detail, false, 10},
      {"the word gone, the title stays", {{"营 救幸存者", 0.5, 0.3}}, false, 10},
      {"the word anywhere on the screen", {{"营救", 0.95, 0.95}}, false, 10},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("detail", detail);
    rig.script.screen("after", c.after);
    rig.script.on_tap("detail", ChoreRig::near(rescue), "after");
    rig.script.start("detail");
    EXPECT_EQ(rig.i()._intel_action("营救", INTEL_DETAIL_REGION), c.ok) << c.what;
    EXPECT_EQ(rig.ch().clicks().size(), 1u) << c.what;
    EXPECT_TRUE(rig.ch().keys().empty()) << c.what;
    EXPECT_EQ(rig.script.reads_of("after"), c.reads) << c.what;
    EXPECT_EQ(rig.logged("情报：营救按钮已消失，野外页面发生变化"), c.ok) << c.what;
    EXPECT_EQ(rig.i()._intel_action_reason, c.ok ? "操作停止或点击失败" : "点击营救后按钮仍在，未确认生效") << c.what;
    EXPECT_EQ(rig.logged_part("情报：点击后营救按钮仍在，未确认生效，不返回情报地图；OCR：["), !c.ok) << c.what;
  }

  // The reward layer right after the tap: its closing decides.
  IntelRig rig;
  rig.script.screen("detail", detail);
  rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}, {"点击空白处关闭", 0.5, 0.9}});
  rig.script.screen("map", intel_map());
  rig.script.on_tap("detail", ChoreRig::near(rescue), "reward");
  rig.script.on_any_tap("reward", "map");
  rig.script.start("detail");
  EXPECT_TRUE(rig.i()._intel_action("营救", INTEL_DETAIL_REGION));
  EXPECT_EQ(rig.script.current(), "map");
  EXPECT_FALSE(rig.logged("情报：营救按钮已消失，野外页面发生变化"));
}

// The line of an unconfirmed rescue lists the last reading as it came, also
// when that reading gave nothing.
TEST(IntelActionFlow, AnUnconfirmedRescueListsTheLastReadingsRows) {
  const FracPoint rescue{0.5, 0.6};
  const L detail = {{"营救幸存者", 0.5, 0.3}, {"营救", rescue.x, rescue.y}};
  struct Case {
    const char* what;
    std::vector<L> reads;
    std::string rows;
  };
  const Case cases[] = {
      {"the last reading has the button", {detail}, "[('营救幸存者', 0.500, 0.300), ('营救', 0.500, 0.600)]"},
      {"the last reading gave nothing",
       {detail, detail, detail, detail, detail, detail, detail, detail, detail, {}},
       "[]"},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("detail", detail);
    testkit::Screen after;
    after.name = "after";
    after.reads = c.reads;
    rig.script.screen(after);
    rig.script.on_tap("detail", ChoreRig::near(rescue), "after");
    rig.script.start("detail");
    EXPECT_FALSE(rig.i()._intel_action("营救", INTEL_DETAIL_REGION)) << c.what;
    EXPECT_TRUE(rig.logged("情报：点击后营救按钮仍在，未确认生效，不返回情报地图；OCR：" + c.rows)) << c.what;
  }
}

// Only one fragment of the march word inside the region stands for it;
// other words have no such fallback, and nothing unread is tapped.
TEST(IntelActionFlow, AOneFragmentMarchIsTappedAndNothingElseIsGuessed) {
  struct Case {
    const char* what;
    std::string label;
    L lines;
    bool tapped;
  };
  const Case cases[] = {
      {"one fragment", "出征", {{"击败野兽", 0.5, 0.3}, {"出 证", 0.5, 0.6}}, true},
      {"two fragments", "出征", {{"击败野兽", 0.5, 0.3}, {"出证", 0.3, 0.6}, {"征", 0.7, 0.6}}, false},
      {"a fragment outside", "出征", {{"击败野兽", 0.5, 0.3}, {"出证", 0.5, 0.95}}, false},
      {"a fight fragment", "战斗", {{"战", 0.7, 0.93}}, false},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("detail", c.lines);
    rig.script.screen("map", intel_map());
    rig.script.on_any_tap("detail", "map");
    rig.script.start("detail");
    const FracRegion region = c.label == "战斗" ? INTEL_BATTLE_REGION : INTEL_DETAIL_REGION;
    EXPECT_EQ(rig.i()._intel_action(c.label, region), c.tapped) << c.what;
    EXPECT_EQ(rig.ch().clicks().size(), c.tapped ? 1u : 0u) << c.what;
    EXPECT_EQ(rig.logged("情报：「出征」文字只识别到残字，按唯一残字定位"), c.tapped) << c.what;
    if (c.tapped) continue;
    EXPECT_EQ(rig.script.reads_of("detail"), 8) << c.what;
    EXPECT_EQ(rig.i()._intel_action_reason, "未唯一识别到「" + c.label + "」按钮") << c.what;
    EXPECT_TRUE(rig.logged_part("情报：按钮识别失败，当前OCR：[")) << c.what;
    EXPECT_FALSE(rig.i()._intel_queue_blocked) << c.what;
  }
}

TEST(StaminaPopup, AClaimedTreatIsClosedAtItsPointThenTheCloseButtonAndEscape) {
  IntelRig rig;
  const L popup = {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"丰盛的招待", 0.3, 0.4}, {"领取", 0.8, 0.4}};
  rig.script.screen("popup", popup);
  // The claim closes the popup by itself and leaves the home screen.
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.on_tap("popup", ChoreRig::near({0.8, 0.4}), "home");
  rig.script.start("popup");
  const double start = rig.clock->now();
  EXPECT_EQ(rig.i()._handle_stamina_popup(popup), std::optional<std::string>("claimed"));
  // The claim, the point after it, then the close button once: the popup has gone.
  const auto clicks = rig.ch().clicks();
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(rig.taps_near({0.8, 0.4}), 1);
  EXPECT_EQ(rig.taps_near({0.5, 0.85}), 1);
  EXPECT_EQ(rig.taps_near(autopilot::STAMINA_CLOSE), 1);
  EXPECT_TRUE(rig.ch().keys().empty());
  EXPECT_GE(rig.clock->now() - start, 1.2);
  ASSERT_FALSE(rig.progress.empty());
  EXPECT_EQ(rig.progress.back(), (nlohmann::json{{"stamina_wait_until", 0}, {"stamina_resume_target", 0}}));
}

TEST(StaminaPopup, APopupThatStaysIsTappedAndEscapedThreeTimes) {
  IntelRig rig;
  const L popup = {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"12/200", 0.5, 0.2}};
  rig.script.screen("popup", popup);
  rig.script.start("popup");
  EXPECT_FALSE(rig.i()._close_stamina_popup());
  EXPECT_EQ(rig.taps_near(autopilot::STAMINA_CLOSE), 3);
  EXPECT_EQ(rig.ch().keys(), (std::vector<std::string>{"esc", "esc", "esc"}));
}

// A close tap that is not sent is made good with Escape; with neither
// sent the popup is left at once.
TEST(StaminaPopup, AnUnsentCloseTapIsEscapedAndWithNoInputAtAllItEndsAtOnce) {
  const L popup = {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"12/200", 0.5, 0.2}};
  {
    IntelRig rig;
    auto flaky = std::make_shared<autopilot::test::FlakyChannel>();
    flaky->fail_click = [](FracPoint) { return true; };
    rig.use(flaky);
    rig.script.screen("popup", popup);
    rig.script.screen("map", intel_map());
    rig.script.on_key("popup", "esc", "map");
    rig.script.start("popup");
    EXPECT_TRUE(rig.i()._close_stamina_popup());
    EXPECT_EQ(rig.ch().keys(), (std::vector<std::string>{"esc"}));
  }
  {
    IntelRig rig;
    auto flaky = std::make_shared<autopilot::test::FlakyChannel>();
    flaky->fail_click = [](FracPoint) { return true; };
    flaky->fail_key = [](const std::string&) { return true; };
    rig.use(flaky);
    rig.script.screen("popup", popup);
    rig.script.start("popup");
    EXPECT_FALSE(rig.i()._close_stamina_popup());
    // Nothing is looked at after it.
    EXPECT_EQ(rig.script.reads_of("popup"), 0);
  }
}

TEST(StaminaPopup, AClaimWhoseNextPictureIsUnreadGetsNoTapAfterIt) {
  IntelRig rig;
  const L popup = {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"丰盛的招待", 0.3, 0.4}, {"领取", 0.8, 0.4}};
  rig.script.screen("popup", popup);
  rig.script.screen("blank", L{});
  rig.script.on_tap("popup", ChoreRig::near({0.8, 0.4}), "blank");
  rig.script.start("popup");
  EXPECT_EQ(rig.i()._handle_stamina_popup(popup), std::optional<std::string>("claimed"));
  EXPECT_EQ(rig.taps_near({0.5, 0.85}), 0);
  EXPECT_EQ(rig.taps_near(autopilot::STAMINA_CLOSE), 1);
}

TEST(StaminaPopup, ResumeTargetsFollowTheRequiredStaminaAndTheBar) {
  struct Case {
    std::optional<double> required;
    std::string bar;
    std::optional<int> target;
  };
  const Case cases[] = {{45, "12/200", 45},
                        {30, "12/200", std::nullopt},
                        {std::nullopt, "30/200", 40},
                        {std::nullopt, "195/200", 200},
                        {250, "12/200", 200},
                        {35.7, "12/200", 35},
                        {std::numeric_limits<double>::infinity(), "12/200", 200}};
  for (const auto& c : cases) {
    IntelRig rig;
    const L popup = {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {c.bar, 0.5, 0.2}};
    rig.script.screen("popup", popup);
    rig.script.screen("map", intel_map());
    rig.script.on_tap("popup", ChoreRig::near(autopilot::STAMINA_CLOSE), "map");
    rig.script.start("popup");
    EXPECT_EQ(rig.i()._handle_stamina_popup(popup, c.required), std::optional<std::string>("wait"));
    std::optional<int> target;
    for (const auto& p : rig.progress)
      if (p.contains("stamina_resume_target")) target = p["stamina_resume_target"].get<int>();
    EXPECT_EQ(target, c.target) << c.bar;
  }
}

// The wait line names the bar's stamina ("?" unread, 0 as 0) and the local
// hour and minute at which the wait ends: the treat's countdown when one is
// read, else the next 12:00 or 19:00.
TEST(StaminaPopup, TheWaitLineNamesTheBarAndTheClockAtTheEndOfTheWait) {
  struct Case {
    int hour, minute;   // local time of the popup, 5 January
    std::string bar;    // empty: no bar read
    std::string treat;  // the greyed treat's countdown; empty: none
    std::string line;
  };
  const std::string tail = " 丰盛的招待，或宠物技能「心灵伴侣」可用后再做";
  const Case cases[] = {
      {9, 30, "12/200", "", "体力不足(12)，情报/宠物派遣不做了，等 12:00" + tail},
      {13, 5, "", "", "体力不足(?)，情报/宠物派遣不做了，等 19:00" + tail},
      {20, 0, "0/200", "", "体力不足(0)，情报/宠物派遣不做了，等 12:00" + tail},
      {9, 30, "12/200", "00:47:00", "体力不足(12)，情报/宠物派遣不做了，等 10:17" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    IntelRig rig;
    rig.clock->set_now(testkit::local_at(2026, 1, 5, c.hour, c.minute));
    L popup = {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}};
    if (!c.bar.empty()) popup.push_back({c.bar, 0.5, 0.2});
    if (!c.treat.empty()) {
      popup.push_back({"丰盛的招待", 0.3, 0.4});
      popup.push_back({c.treat, 0.8, 0.4});
    }
    rig.script.screen("popup", popup);
    rig.script.screen("map", intel_map());
    rig.script.on_tap("popup", ChoreRig::near(autopilot::STAMINA_CLOSE), "map");
    rig.script.start("popup");
    const double at = rig.clock->now();
    EXPECT_EQ(rig.i()._handle_stamina_popup(popup), std::optional<std::string>("wait"));
    std::vector<std::string> waits;
    for (const auto& l : rig.logs)
      if (l.rfind("体力不足(", 0) == 0) waits.push_back(l);
    EXPECT_EQ(waits, std::vector<std::string>{c.line});
    // The wait reported is the one the line names.
    ASSERT_FALSE(rig.progress.empty());
    EXPECT_NEAR(rig.progress.back()["stamina_wait_until"].get<double>(), at + rig.i().stamina_wait, 1e-6);
    EXPECT_EQ(rig.taps_near(autopilot::STAMINA_CLOSE), 1);
  }
}

TEST(HomeStamina, BelowTheLowMarkTheWaitRunsToTheResumeLevelAtTwelveAnHour) {
  struct Case {
    int stamina;
    double wait;  // seconds after the reading; 0: no wait
  };
  const Case cases[] = {{10, 0}, {45, 0}, {9, 6300}, {4, 26.0 / 12 * 3600}, {0, 9000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamina);
    IntelRig rig;
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.start("home");
    const L home = {{std::to_string(c.stamina), 0.16, 0.04}, {"联盟", 0.5, 0.95}};
    EXPECT_EQ(rig.i().read_home_stamina(home), std::optional<int>(c.stamina));
    ASSERT_EQ(rig.progress.size(), 1u);
    const auto& p = rig.progress.front();
    EXPECT_EQ(p["stamina"], c.stamina);
    const double at = p["stamina_at"].get<double>();
    EXPECT_NEAR(at, rig.clock->now(), 1.0);
    EXPECT_NEAR(p["stamina_wait_until"].get<double>(), c.wait > 0 ? at + c.wait : 0.0, 1e-6);
    ASSERT_FALSE(rig.logs.empty());
    EXPECT_EQ(rig.logs.back(), "体力: " + std::to_string(c.stamina));
    EXPECT_TRUE(rig.ch().clicks().empty());
  }
}

TEST(HomeStamina, ReadAgainThreeTimesThenUnreadIsOneLineAndNoReport) {
  {
    // Read on the second fresh capture: two waits, no enlarged read.
    IntelRig rig;
    testkit::Screen s;
    s.name = "home";
    s.reads = {autopilot::test::home_rows(), {{"27", 0.16, 0.04}, {"联盟", 0.5, 0.95}}};
    rig.script.screen(s);
    rig.script.start("home");
    const double start = rig.clock->now();
    EXPECT_EQ(rig.i().read_home_stamina(autopilot::test::home_rows()), std::optional<int>(27));
    EXPECT_EQ(rig.script.reads_of("home"), 2);
    EXPECT_EQ(rig.script.region_reads_of("home"), 0);
    EXPECT_GT(rig.clock->now() - start, 2 * 0.45);
    EXPECT_EQ(rig.progress.size(), 1u);
  }
  {
    IntelRig rig;
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.start("home");
    EXPECT_EQ(rig.i().read_home_stamina(autopilot::test::home_rows()), std::nullopt);
    EXPECT_EQ(rig.script.reads_of("home"), 3);
    ASSERT_FALSE(rig.logs.empty());
    EXPECT_EQ(rig.logs.back(), "体力未读到(主界面左上角)");
    EXPECT_TRUE(rig.progress.empty());
  }
}

// The quick bar: execute-all with its count, claim-all lit green.
L quick_bar(int exec_count, bool claim) {
  L l = intel_map({{"全部执行(" + std::to_string(exec_count) + ")", 0.3, 0.92}});
  if (claim) l.push_back({"一键领取(2)", 0.7, 0.92});
  return l;
}
void paint_claim(common::Frame& f) { testkit::fill(f, {0.55, 0.895, 0.85, 0.945}, testkit::Color(60, 200, 40)); }

TEST(QuickIntelFlow, ClaimOffWithNothingExecutedStillCountsOneHandled) {
  IntelRig rig;
  rig.i().options.intel_auto_claim = false;
  rig.script.screen("intel", quick_bar(0, true), paint_claim);
  rig.home_by_esc({"intel"});
  rig.script.start("intel");
  const auto r = rig.i().auto_intel();
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "一键情报：当前无可执行项目（按设置未一键领取）");
  EXPECT_EQ(r.tally.claimed, 1);
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(QuickIntelFlow, AFailureAfterExecutedRoundsCountsNoneHandled) {
  IntelRig rig;
  rig.script.screen("intel", quick_bar(3, false));
  // The wait reads the emptied bar; the next round has lost the map.
  testkit::Screen done;
  done.name = "done";
  done.reads = {quick_bar(0, false), {{"活动中心", 0.5, 0.1}}};
  rig.script.screen(done);
  rig.script.on_tap("intel", ChoreRig::near({0.3, 0.932}), "done");
  rig.script.start("intel");
  const auto r = rig.i().auto_intel();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "情报地图识别失败，停止操作");
  EXPECT_EQ(r.tally.claimed, 0);
}

TEST(OpenIntel, TheMapAlreadyShownNeedsNoTapAndNoToggleMeansNoTap) {
  IntelRig rig;
  rig.script.screen("intel", intel_map());
  rig.script.start("intel");
  EXPECT_TRUE(rig.i()._open_intel());
  EXPECT_TRUE(rig.logged("情报：已在情报地图，直接继续扫描"));

  IntelRig other;
  other.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", 0.6, 0.95}});
  other.script.start("home");
  EXPECT_FALSE(other.i()._open_intel());
  EXPECT_TRUE(other.ch().clicks().empty());
}

TEST(OpenIntel, AnUnseenIconIsNeverTappedAtAFixedPoint) {
  IntelRig rig;
  rig.script.screen("home", autopilot::test::map_rows());
  rig.script.start("home");
  EXPECT_FALSE(rig.i()._open_intel());
  EXPECT_TRUE(rig.logged("未识别到情报入口图标，不使用固定坐标点击"));
  EXPECT_TRUE(rig.ch().clicks().empty());
}

}  // namespace
}  // namespace scout_chores::test
