// The wait after the execute-all tap, the queue-full prompt's dismissal and
// the stamina popup's closer.

#include <gtest/gtest.h>

#include "autopilot/feature_pages_intel.h"
#include "intel_rig.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

using L = common::OcrLines;

L bar(int exec_count) { return intel_map({{"全部执行(" + std::to_string(exec_count) + ")", 0.3, 0.92}}); }

autopilot::IntelQuickBar before(int exec_count) {
  autopilot::IntelQuickBar b;
  b.exec_pos = {0.3, 0.932};
  b.exec_count = exec_count;
  return b;
}

TEST(QuickExecWait, TheConfirmAllPopupIsTappedOnceAndAPurchaseNever) {
  for (const bool purchase : {false, true}) {
    IntelRig rig;
    rig.script.screen("confirm",
                      {{purchase ? "花费钻石全部执行情报" : "是否全部执行情报", 0.5, 0.4}, {"确认", 0.6, 0.6}});
    rig.script.screen("done", bar(0));
    rig.script.on_tap("confirm", ChoreRig::near({0.6, 0.6}), "done");
    rig.script.start("confirm");
    const QuickExec got = rig.i()._wait_intel_quick_exec(before(3));
    EXPECT_EQ(got, purchase ? QuickExec::timeout : QuickExec::executed);
    EXPECT_EQ(rig.ch().clicks().size(), purchase ? 0u : 1u);
  }
}

TEST(QuickExecWait, FourReadingsWithoutProgressAreUnchanged) {
  IntelRig rig;
  rig.script.screen("intel", bar(3));
  rig.script.start("intel");
  EXPECT_EQ(rig.i()._wait_intel_quick_exec(before(3)), QuickExec::unchanged);
  EXPECT_EQ(rig.script.reads_of("intel"), 4);
}

TEST(QuickExecWait, ProgressThatThenStandsStillIsPartial) {
  IntelRig rig;
  testkit::Screen s;
  s.name = "intel";
  s.reads = {bar(2), bar(2)};
  rig.script.screen(s);
  rig.script.start("intel");
  EXPECT_EQ(rig.i()._wait_intel_quick_exec(before(3)), QuickExec::partial);
  EXPECT_EQ(rig.script.reads_of("intel"), 2);
}

TEST(QuickExecWait, AFullQueueThatCannotBeFreedDefers) {
  IntelRig rig;
  rig.script.screen("full", {{"队列不足", 0.5, 0.4}});
  rig.script.start("full");
  try {
    rig.i()._wait_intel_quick_exec(before(3));
    FAIL() << "no deferral";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_STREQ(d.what(), "一键情报队列不足，行军队列已满，5分钟后重试情报");
    EXPECT_EQ(d.delay, 300);
  }
}

// What the wait answers first, and what the one confirm tap leaves alone.
TEST(QuickExecWait, TheRewardLayerFirstThenOneConfirmInsideItsArea) {
  const L popup = {{"是否全部执行情报", 0.5, 0.4}, {"确认", 0.6, 0.6}};
  const L reward = {{"恭喜获得", 0.5, 0.3}, {"点击空白处关闭", 0.5, 0.9}};
  struct Case {
    const char* what;
    std::vector<L> reads;  // the one screen's readings in turn
    QuickExec want;
    int confirm_taps;
    int reads_made;
  };
  L reward_and_popup = reward;
  reward_and_popup.insert(reward_and_popup.end(), popup.begin(), popup.end());
  const Case cases[] = {
      {"the reward layer before the popup", {reward_and_popup, bar(0)}, QuickExec::executed, 0, 2},
      {"a count not read and a dark button", {intel_map({{"全部执行", 0.3, 0.92}})}, QuickExec::executed, 0, 1},
      {"a second popup", {popup, bar(3), popup}, QuickExec::timeout, 1, 25},
      {"a confirm left of its area", {{{"是否全部执行情报", 0.5, 0.4}, {"确定", 0.3, 0.6}}}, QuickExec::timeout, 0, 25},
      // Three readings without progress, the tap, then four more.
      {"the tap restarts the count", {bar(3), bar(3), bar(3), popup, bar(3)}, QuickExec::unchanged, 1, 8},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    testkit::Screen s;
    s.name = "s";
    s.reads = c.reads;
    // The execute-all button dark grey, as the game greys it out.
    s.paint = [](common::Frame& f) { testkit::fill(f, {0.1, 0.9, 0.5, 0.98}, testkit::Color(60, 60, 60)); };
    rig.script.screen(s);
    rig.script.screen("map", bar(0));
    rig.script.start("s");
    EXPECT_EQ(rig.i()._wait_intel_quick_exec(before(3)), c.want) << c.what;
    EXPECT_EQ(rig.taps_near({0.6, 0.6}), c.confirm_taps) << c.what;
    EXPECT_EQ(rig.taps_near({0.3, 0.6}), 0) << c.what;
    EXPECT_EQ(rig.script.reads_of("s"), c.reads_made) << c.what;
    EXPECT_EQ(rig.logged("情报：确认全部执行弹窗"), c.confirm_taps > 0) << c.what;
  }
}

// A full queue that the queue-full wait frees sends the caller back to the bar.
TEST(QuickExecWait, AFullQueueThatIsFreedIsRetried) {
  IntelRig rig;
  rig.script.screen("full", {{"行军队列已满", 0.5, 0.4}});
  rig.script.screen("intel", intel_map({{"行军 1/2", 0.1, 0.15}}));
  rig.script.on_key("full", "esc", "intel");
  rig.script.start("full");
  EXPECT_EQ(rig.i()._wait_intel_quick_exec(before(3)), QuickExec::retry);
  EXPECT_EQ(rig.ch().keys(), std::vector<std::string>{"esc"});
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(QueueFullPrompt, TheBackKeyClosesItOnce) {
  IntelRig rig;
  rig.script.screen("full", {{"行军队列已满", 0.5, 0.4}});
  rig.script.screen("map", intel_map());
  rig.script.on_key("full", "esc", "map");
  rig.script.start("full");
  EXPECT_TRUE(rig.i()._dismiss_intel_queue(L{{"行军队列已满", 0.5, 0.4}}));
  EXPECT_EQ(rig.ch().keys().size(), 1u);
  EXPECT_TRUE(rig.logged("情报：已按 ESC 关闭行军队列上限提示"));
  // Lines without the prompt need nothing.
  EXPECT_TRUE(rig.i()._dismiss_intel_queue(intel_map()));
  EXPECT_EQ(rig.ch().keys().size(), 1u);
}

// One back key and ten looks: a prompt that stays, or readings that show
// nothing, are no closed prompt.
TEST(QueueFullPrompt, TenLooksWithoutAClearScreenAreNoSuccess) {
  for (const bool blank : {false, true}) {
    IntelRig rig;
    rig.script.screen("full", {{"行军队列", 0.5, 0.3}, {"前往购买", 0.5, 0.6}});
    rig.script.screen("blank", {});
    if (blank) rig.script.on_key("full", "esc", "blank");
    rig.script.start("full");
    EXPECT_FALSE(rig.i()._dismiss_intel_queue(L{{"行军队列", 0.5, 0.3}, {"前往购买", 0.5, 0.6}})) << blank;
    EXPECT_EQ(rig.ch().keys(), std::vector<std::string>{"esc"}) << blank;
    EXPECT_TRUE(rig.ch().clicks().empty()) << blank;
    // Ten looks (a look that reads nothing reads again, deeply).
    EXPECT_EQ(rig.script.reads_of(blank ? "blank" : "full"), blank ? 20 : 10);
    EXPECT_FALSE(rig.logged("情报：已按 ESC 关闭行军队列上限提示")) << blank;
  }
}

TEST(StaminaClose, AGonePopupIsTappedOnceAndALastingOneThrice) {
  IntelRig rig;
  rig.script.screen("map", intel_map());
  rig.script.start("map");
  EXPECT_TRUE(rig.i()._close_stamina_popup());
  EXPECT_EQ(rig.taps_near(autopilot::STAMINA_CLOSE), 1);
  EXPECT_TRUE(rig.ch().keys().empty());

  IntelRig stuck;
  stuck.script.screen("popup", {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}});
  stuck.script.start("popup");
  EXPECT_FALSE(stuck.i()._close_stamina_popup());
  EXPECT_EQ(stuck.taps_near(autopilot::STAMINA_CLOSE), 3);
}

TEST(StaminaDefer, AClaimedTreatHandsBackShortlyAndOnlyOnce) {
  IntelRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.start("home");
  EXPECT_NO_THROW(rig.i()._intel_stamina_defer("一键情报"));
  rig.i()._intel_stamina = "claimed";
  rig.i().stamina_wait = 999;
  try {
    rig.i()._intel_stamina_defer("一键情报");
    FAIL() << "no deferral";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_STREQ(d.what(), "体力：已领取丰盛的招待，稍后继续情报");
    EXPECT_EQ(d.delay, 5);
  }
  EXPECT_NO_THROW(rig.i()._intel_stamina_defer("一键情报"));
}

TEST(StaminaDefer, NoWayHomeUsesTheStateUpWithoutAHandBack) {
  IntelRig rig;
  rig.script.screen("stuck", {{"活动中心", 0.5, 0.1}});
  rig.script.start("stuck");
  rig.i()._intel_stamina = "wait";
  EXPECT_NO_THROW(rig.i()._intel_stamina_defer("一键情报"));
  EXPECT_FALSE(rig.i()._intel_stamina);
}

TEST(QueueDefer, AStoppedSessionIsAnsweredNotHandedBack) {
  IntelRig rig;
  rig.script.screen("full", {{"队列不足", 0.5, 0.4}});
  rig.script.start("full");
  rig.s->stop();
  common::TaskResult r{true, ""};
  EXPECT_NO_THROW(r = rig.i()._intel_queue_defer("一键情报队列不足"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "已停止");
}

}  // namespace
}  // namespace scout_chores::test
