// The quick intel run over the screen script: a stop at each of its waits,
// and a stamina shortage on the bar or after the execute-all tap.

#include <gtest/gtest.h>

#include "autopilot/feature_pages_intel.h"
#include "autopilot/recognition.h"
#include "intel_rig.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

using L = common::OcrLines;

const FracPoint EXEC_TAP{0.3, 0.932};
const FracPoint CLAIM_TAP{0.7, 0.92};

// The intel map with its one-tap bar; a negative count leaves execute-all out
// of the count, an empty cost leaves the stamina label out.
L quick_bar(int exec_count, bool claim, const std::string& cost = "") {
  L l = intel_map({{"全部执行(" + std::to_string(exec_count) + ")", 0.3, 0.92}});
  if (!cost.empty()) l.push_back({cost, 0.3, 0.948});
  if (claim) l.push_back({"一键领取(2)", 0.7, 0.92});
  return l;
}
void paint_claim(common::Frame& f) { testkit::fill(f, {0.55, 0.895, 0.85, 0.945}, testkit::Color(60, 200, 40)); }

// Runs the quick run on the script's current screen as the intel chore would
// hand it over: that screen's frame, its lines and the bar parsed from them.
common::TaskResult run_on(IntelRig& rig, const std::string& screen, const L& lines) {
  const common::Frame frame = rig.script.frame_of(screen);
  const auto bar = autopilot::parse_intel_quick_bar(lines, frame);
  return rig.i()._auto_intel_quick(frame, lines, bar.value_or(autopilot::IntelQuickBar{}));
}

// Entering `name` stops the session.
void stop_on(IntelRig& rig, const std::string& name) {
  rig.script.on_enter([&rig, name](const std::string& n) {
    if (n == name) rig.s->stop();
  });
}

TEST(QuickIntelStop, EachWaitEndsWithItsOwnResultAndNoFurtherInput) {
  struct Case {
    const char* what;
    L lines;         // the map the run starts on
    bool claim;      // paint claim-all lit
    const char* to;  // where the stop comes from: a tap's screen or a timed one
    bool by_tap;
    FracPoint tap;
    common::TaskResult want;
    std::size_t clicks;
  };
  const Case cases[] = {
      {"during the execute-all wait", quick_bar(3, false), false, "running", true, EXEC_TAP, {false, "已停止"}, 1},
      {"during the empty re-check", quick_bar(0, false), false, "later", false, {}, {false, "已停止"}, 0},
      {"during the wait after a missing bar",
       intel_map(),
       false,
       "later",
       false,
       {},
       {false, "一键情报底栏消失，停止操作"},
       0},
      {"during the settle after claim-all",
       quick_bar(0, true),
       true,
       "claiming",
       true,
       CLAIM_TAP,
       {false, "情报一键领取已停止"},
       1},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("intel", c.lines, c.claim ? testkit::Painter(paint_claim) : testkit::Painter());
    rig.script.screen(c.to, c.lines);
    if (c.by_tap)
      rig.script.on_tap("intel", ChoreRig::near(c.tap), c.to);
    else
      rig.script.after("intel", 0.3, c.to);
    rig.home_by_esc({"intel", c.to});
    stop_on(rig, c.to);
    rig.script.start("intel");
    EXPECT_EQ(run_on(rig, "intel", c.lines), c.want) << c.what;
    EXPECT_EQ(rig.ch().clicks().size(), c.clicks) << c.what;
    EXPECT_TRUE(rig.ch().keys().empty()) << c.what;
    EXPECT_EQ(rig.script.current(), c.to) << c.what;
  }
}

TEST(QuickIntelStamina, AShortageOnTheBarHandsBackWithTheWaitAndTheResumeTarget) {
  struct Case {
    std::string cost;
    std::optional<int> target;
  };
  const Case cases[] = {{"", std::nullopt}, {"30", std::nullopt}, {"31", 31}, {"45", 45}, {"250", 200}};
  for (const auto& c : cases) {
    IntelRig rig;
    L lines = quick_bar(3, false, c.cost);
    lines.push_back({"体力不足", 0.5, 0.5});
    rig.script.screen("intel", lines);
    rig.home_by_esc({"intel"});
    rig.script.start("intel");
    const double now = common::now();
    try {
      run_on(rig, "intel", lines);
      ADD_FAILURE() << "no deferral, cost " << c.cost;
    } catch (const autopilot::HostingDeferred& d) {
      EXPECT_STREQ(d.what(), "体力不足，一键情报先不做，等丰盛的招待/心灵伴侣");
      EXPECT_EQ(d.delay, static_cast<double>(rig.i().stamina_wait));
      EXPECT_GT(d.delay, 0);
      EXPECT_LE(d.delay, 86400);
    }
    // Execute-all is never tapped short of stamina, and the outcome is consumed.
    EXPECT_TRUE(rig.ch().clicks().empty()) << c.cost;
    EXPECT_FALSE(rig.i()._intel_stamina) << c.cost;
    EXPECT_EQ(rig.i()._intel_action_reason, "体力不足，不自动购买");
    EXPECT_TRUE(rig.logged("情报：体力不足，不自动购买"));
    EXPECT_EQ(rig.script.current(), "home");
    ASSERT_EQ(rig.progress.size(), 1u) << c.cost;
    const auto& p = rig.progress[0];
    EXPECT_NEAR(p["stamina_wait_until"].get<double>(), now + static_cast<double>(rig.i().stamina_wait), 5);
    if (c.target)
      EXPECT_EQ(p.value("stamina_resume_target", -1), *c.target) << c.cost;
    else
      EXPECT_FALSE(p.contains("stamina_resume_target")) << c.cost;
  }
}

TEST(QuickIntelStamina, ThePopupAfterExecuteAllIsClosedAndHandedBack) {
  IntelRig rig;
  const L lines = quick_bar(3, false, "45");
  rig.script.screen("intel", lines);
  rig.script.screen("popup", {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"12/200", 0.5, 0.2}});
  rig.script.on_tap("intel", ChoreRig::near(EXEC_TAP), "popup");
  rig.script.on_tap("popup", ChoreRig::near(autopilot::STAMINA_CLOSE), "intel");
  rig.home_by_esc({"intel"});
  rig.script.start("intel");
  try {
    run_on(rig, "intel", lines);
    FAIL() << "no deferral";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_STREQ(d.what(), "体力不足，一键情报先不做，等丰盛的招待/心灵伴侣");
    EXPECT_EQ(d.delay, static_cast<double>(rig.i().stamina_wait));
  }
  EXPECT_EQ(rig.taps_near(EXEC_TAP), 1);
  EXPECT_EQ(rig.taps_near(autopilot::STAMINA_CLOSE), 1);
  EXPECT_EQ(rig.script.current(), "home");
  // The popup handler published the wait with the bar's cost as the target.
  EXPECT_EQ(rig.progress.back().value("stamina_resume_target", -1), 45);
}

TEST(QuickIntelStamina, AClaimedTreatHandsBackForAShortWhile) {
  IntelRig rig;
  const L lines = quick_bar(3, false);
  rig.script.screen("intel", lines);
  rig.script.screen("popup",
                    {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"丰盛的招待", 0.3, 0.4}, {"领取", 0.8, 0.4}});
  rig.script.on_tap("intel", ChoreRig::near(EXEC_TAP), "popup");
  rig.script.on_tap("popup", ChoreRig::near({0.8, 0.4}), "intel");
  rig.home_by_esc({"intel"});
  rig.script.start("intel");
  try {
    run_on(rig, "intel", lines);
    FAIL() << "no deferral";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_STREQ(d.what(), "体力：已领取丰盛的招待，稍后继续情报");
    EXPECT_EQ(d.delay, 5);
  }
  EXPECT_TRUE(rig.logged("情报：已领取丰盛的招待"));
  EXPECT_EQ(rig.taps_near({0.8, 0.4}), 1);
  EXPECT_FALSE(rig.i()._intel_stamina);
}

void paint_exec(common::Frame& f) { testkit::fill(f, {0.14, 0.915, 0.46, 0.975}, testkit::Color(220, 120, 20)); }

// Execute-all that changes nothing is tapped once more; the second time ends
// the run, with the message the button's light before the tap decides.
TEST(QuickIntelEnd, TwoTapsWithoutChangeEndTheRun) {
  for (const bool lit : {false, true}) {
    IntelRig rig;
    const L lines = quick_bar(3, false);
    rig.script.screen("intel", lines, lit ? testkit::Painter(paint_exec) : testkit::Painter());
    rig.script.start("intel");
    const auto r = run_on(rig, "intel", lines);
    EXPECT_EQ(r, (common::TaskResult{false, lit ? "一键情报：全部执行点击后无变化"
                                                : "一键情报：全部执行按钮未亮起（可能体力不足或不可执行）"}))
        << lit;
    EXPECT_EQ(rig.taps_near(EXEC_TAP), 2) << lit;
    EXPECT_EQ(rig.ch().clicks().size(), 2u) << lit;
    EXPECT_TRUE(rig.logged("情报：全部执行后界面暂未变化，重试点击一次")) << lit;
    EXPECT_TRUE(rig.logged("情报：检测到新版一键情报，点击全部执行(3)")) << lit;
  }
}

// A read count of 0 is nothing to execute, even with the button lit; a
// claim-all that stays lit is tapped six times and the seventh sighting ends
// the run.
TEST(QuickIntelEnd, ALitButtonWithNoCountIsNotTappedAndClaimsStopAtSix) {
  IntelRig rig;
  const L lines = quick_bar(0, true);
  rig.script.screen("intel", lines, [](common::Frame& f) {
    paint_exec(f);
    paint_claim(f);
  });
  rig.script.start("intel");
  const auto r = run_on(rig, "intel", lines);
  EXPECT_EQ(r, (common::TaskResult{false, "一键情报：一键领取连续多次未完成"}));
  EXPECT_EQ(rig.taps_near(EXEC_TAP), 0);
  EXPECT_EQ(rig.taps_near(CLAIM_TAP), 6);
  EXPECT_TRUE(rig.logged("情报：点击一键领取(2)"));
}

// Twelve rounds are the most one run makes; at the limit it does not go home.
TEST(QuickIntelEnd, TwelveRoundsAtMostAndNoWayHomeAtTheLimit) {
  IntelRig rig;
  testkit::Screen dark;
  dark.name = "dark";
  dark.no_frame = true;
  rig.script.screen(dark);
  rig.home_by_esc({"dark"});
  rig.script.start("dark");
  const auto r = rig.i()._auto_intel_quick(common::Frame(), {}, autopilot::IntelQuickBar{});
  EXPECT_EQ(r, (common::TaskResult{false, "一键情报达到本轮安全执行上限"}));
  EXPECT_EQ(rig.script.grabs_of("dark"), 11);
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_TRUE(rig.ch().keys().empty());
  EXPECT_EQ(rig.script.current(), "dark");
}

// With claim-all switched off, the rounds that executed end the run as soon
// as only claim-all is left: home, the rounds named, and each counted handled.
TEST(QuickIntelEnd, ClaimOffEndsWithTheExecutedRoundsOnceOnlyClaimAllIsLeft) {
  for (const int rounds : {1, 2}) {
    IntelRig rig;
    rig.i().options.intel_auto_claim = false;
    // Each execute-all tap takes the count down by one until only claim-all is lit.
    for (int left = rounds; left >= 0; --left) {
      const std::string name = "intel" + std::to_string(left);
      rig.script.screen(name, quick_bar(left, left == 0),
                        left == 0 ? testkit::Painter(paint_claim) : testkit::Painter());
      if (left > 0) rig.script.on_tap(name, ChoreRig::near(EXEC_TAP), "intel" + std::to_string(left - 1));
      rig.home_by_esc({name});
    }
    const std::string first = "intel" + std::to_string(rounds);
    rig.script.start(first);
    const L lines = quick_bar(rounds, false);
    const common::Frame frame = rig.script.frame_of(first);
    const auto bar = autopilot::parse_intel_quick_bar(lines, frame);
    ASSERT_TRUE(bar);
    const auto r = rig.i()._auto_intel_quick(frame, lines, *bar);
    EXPECT_EQ(
        static_cast<const common::TaskResult&>(r),
        (common::TaskResult{true, "一键情报：已完成 " + std::to_string(rounds) + " 轮全部执行（按设置未一键领取）"}))
        << rounds;
    EXPECT_EQ(r.tally.claimed, std::optional<long long>(rounds)) << rounds;
    EXPECT_EQ(rig.taps_near(EXEC_TAP), rounds) << rounds;
    EXPECT_EQ(rig.taps_near(CLAIM_TAP), 0) << rounds;
    EXPECT_TRUE(rig.logged("情报：检测到一键领取(2)，按用户设置不领取，跳过并结束")) << rounds;
    EXPECT_EQ(rig.script.current(), "home") << rounds;
  }
}

// The intel work decides the result; a way home that fails does not undo it.
TEST(QuickIntelEnd, AFailedWayHomeLeavesTheSuccessStanding) {
  for (const bool claim_off : {false, true}) {
    IntelRig rig;
    rig.i().options.intel_auto_claim = !claim_off;
    const L lines = quick_bar(0, claim_off);
    // No screen leads home: every way back fails.
    rig.script.screen("intel", lines, claim_off ? testkit::Painter(paint_claim) : testkit::Painter());
    rig.script.start("intel");
    const auto r = run_on(rig, "intel", lines);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, claim_off ? "一键情报：当前无可执行项目（按设置未一键领取）" : "一键情报：当前无可执行的项目");
    EXPECT_EQ(rig.script.current(), "intel");
  }
}

}  // namespace
}  // namespace scout_chores::test
