// The intel run over the screen script: bounties skipped, a rescue worked,
// the cooperative hand-back, a full queue, a stamina shortage and a stop.

#include <gtest/gtest.h>

#include <algorithm>

#include "autopilot/feature_pages_intel.h"
#include "intel_rig.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

const testkit::Color RED(40, 40, 230);
const FracPoint MARKER{0.5, 0.4};
const FracPoint GO{0.5, 0.7};
const FracPoint RESCUE_BTN{0.5, 0.6};
constexpr int GRABS_BEFORE_MOVE = 3;

void paint_marker(common::Frame& f) { testkit::circle(f, MARKER, 0.045, RED); }

struct RunFlow {
  IntelRig rig;
  explicit RunFlow(bool way_home = true) {
    rig.script.screen("intel", intel_map(), paint_marker);
    if (way_home) rig.home_by_esc({"intel", "rescue_page", "stamina"});
    rig.script.on_tap("intel", ChoreRig::near(MARKER, 0.02), "detail");
    rig.script.start("intel");
  }
  void bounty() {
    rig.script.screen("detail", {{"悬赏", 0.5, 0.3}, {"前往查看", 0.5, 0.7}});
    rig.script.on_key("detail", "esc", "intel");
  }
  void rescue(const std::string& after_rescue) {
    rig.script.screen("detail", {{"营救幸存者", 0.5, 0.3}, {"前往查看", GO.x, GO.y}});
    rig.script.screen("rescue_page", {{"营救幸存者", 0.5, 0.3}, {"营救", RESCUE_BTN.x, RESCUE_BTN.y}});
    rig.script.on_tap("detail", ChoreRig::near(GO), "rescue_page");
    rig.script.on_tap("rescue_page", ChoreRig::near(RESCUE_BTN), after_rescue);
  }
};

TEST(AutoIntelFlow, OnlyABountyIsLookedAtThenTheReviewEndsTheRun) {
  RunFlow f;
  f.bounty();
  const auto r = f.rig.i().auto_intel();
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "情报本轮处理 0 项；连续三次未检测到普通情报（悬赏跳过）");
  EXPECT_EQ(r.tally.claimed, 0);
  EXPECT_EQ(f.rig.taps_near(MARKER, 0.02), 1);
  EXPECT_TRUE(f.rig.logged("情报：跳过悬赏"));
  EXPECT_TRUE(f.rig.logged("情报：结束复核 3/3，可见标记 1，悬赏 1"));
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(AutoIntelFlow, ADetailItCouldNotReadMakesTheRunNoSuccess) {
  RunFlow f;
  // A detail with its button but no kind; the marker has gone after it.
  f.rig.script.screen("detail", {{"前往查看", GO.x, GO.y}, {"？？？", 0.5, 0.3}});
  f.rig.script.screen("intel_empty", intel_map());
  f.rig.script.on_key("detail", "esc", "intel_empty");
  f.rig.script.screen("opened", {{"营救", 0.5, 0.6}});
  f.rig.script.on_tap("detail", ChoreRig::near(GO), "opened");
  f.rig.script.on_key("opened", "esc", "home");
  f.rig.script.on_key("intel_empty", "esc", "home");
  const auto r = f.rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{false, "情报本轮处理 0 项；连续三次未检测到普通情报（悬赏跳过）"}));
  EXPECT_TRUE(std::any_of(f.rig.logs.begin(), f.rig.logs.end(),
                          [](const std::string& l) { return l.rfind("情报详情未识别，跳过：", 0) == 0; }));
  // The button of a detail it could not read is never tapped.
  const auto seen = f.rig.script.history();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "opened"), 0);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(AutoIntelFlow, AFailedWayHomeAtTheEndLeavesTheRunsResult) {
  RunFlow f(false);
  f.bounty();
  const auto r = f.rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{true, "情报本轮处理 0 项；连续三次未检测到普通情报（悬赏跳过）"}));
  EXPECT_EQ(r.tally.claimed, 0);
}

TEST(AutoIntelFlow, AStopDuringTheDetailPollEndsTheRunWithoutMoreTaps) {
  RunFlow f;
  f.bounty();
  f.rig.script.on_enter([&](const std::string& name) {
    if (name == "detail") f.rig.s->stop();
  });
  const auto r = f.rig.i().auto_intel();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "已停止");
  EXPECT_EQ(f.rig.ch().clicks().size(), 1u);
  EXPECT_TRUE(f.rig.ch().keys().empty());
}

TEST(AutoIntelFlow, TheCooperativeHandBackAfterTwoItemsKeepsTheirCount) {
  RunFlow f;
  f.rescue("intel");
  f.rig.i().options.cooperative = true;
  try {
    f.rig.i().auto_intel();
    FAIL() << "no hand-back";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_STREQ(d.what(), "情报已处理2项，先轮转其他任务和账号");
    EXPECT_EQ(d.delay, 5);
  }
  // Two rescues, then home.
  EXPECT_EQ(f.rig.taps_near(RESCUE_BTN), 2);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(AutoIntelFlow, AQueueFullPromptThatStaysDefersTheRun) {
  RunFlow f;
  f.rescue("queue_full");
  f.rig.script.screen("queue_full", {{"行军队列已满", 0.5, 0.4}});
  try {
    f.rig.i().auto_intel();
    FAIL() << "no deferral";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_STREQ(d.what(), "队列不足后未能等待空闲队列，行军队列已满，5分钟后重试情报");
    EXPECT_EQ(d.delay, 300);
  }
  EXPECT_TRUE(f.rig.i()._intel_queue_blocked);
}

// A full queue that the wait frees: the failed try does not count, and the
// marker is pending again.
TEST(AutoIntelFlow, AFullQueueFreedByTheWaitLeavesTheMarkerAsBeforeTheTry) {
  RunFlow f;
  f.rescue("queue_full");
  f.rig.script.screen("queue_full", {{"行军队列已满", 0.5, 0.4}});
  f.rig.script.screen("intel_free", intel_map({{"行军 1/2", 0.1, 0.15}}), paint_marker);
  f.rig.script.on_key("queue_full", "esc", "intel_free");
  IntelRunState st;
  const MarkerKey key = marker_key(MARKER.x, MARKER.y);
  st.attempts[key] = 2;
  EXPECT_EQ(f.rig.i()._visit_intel_marker(st, MARKER.x, MARKER.y), std::nullopt);
  EXPECT_TRUE(f.rig.i()._intel_queue_blocked);
  EXPECT_EQ(f.rig.script.current(), "intel_free");
  EXPECT_EQ(st.attempts[key], 2);
  EXPECT_EQ(st.visited.count(key), 0u);
  EXPECT_EQ(st.completed, 0);
}

TEST(AutoIntelFlow, StaminaOutHandsTheRunBackWithTheWait) {
  RunFlow f;
  f.rescue("stamina");
  f.rig.script.screen("stamina", {{"获取更多", 0.5, 0.08}, {"领主体力", 0.5, 0.12}, {"12/200", 0.5, 0.2}});
  f.rig.script.on_tap("stamina", ChoreRig::near(autopilot::STAMINA_CLOSE), "intel");
  try {
    f.rig.i().auto_intel();
    FAIL() << "no deferral";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_STREQ(d.what(), "体力不足，营救幸存者先不做，等丰盛的招待/心灵伴侣");
    EXPECT_EQ(d.delay, static_cast<double>(f.rig.i().stamina_wait));
    EXPECT_GT(d.delay, 0);
  }
  EXPECT_FALSE(f.rig.i()._intel_stamina);
  EXPECT_EQ(f.rig.taps_near(autopilot::STAMINA_CLOSE), 1);
}

TEST(AutoIntelFlow, ATapThatOpensNothingTwiceIsLearntAsTerrain) {
  RunFlow f;
  // The marker's tap leaves the map as it is.
  f.rig.script.screen("detail", intel_map(), paint_marker);
  f.rig.script.on_key("detail", "esc", "home");
  const auto r = f.rig.i().auto_intel();
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.rig.taps_near(MARKER, 0.02), 2);
  EXPECT_TRUE(f.rig.logged_part("连续两次打不开详情，判定为地形"));
}

// The detail poll reads the screen eight times, 0.35 s apart, before it
// judges the tap: a detail that shows on the eighth reading is still read.
TEST(AutoIntelFlow, TheDetailPollReadsEightTimesBeforeItJudgesTheTap) {
  for (const bool detail_last : {false, true}) {
    SCOPED_TRACE(detail_last);
    IntelRig rig;
    testkit::Screen map;
    map.name = "intel";
    map.reads.assign(7, intel_map());
    map.reads.push_back(detail_last ? common::OcrLines{{"悬赏", 0.5, 0.3}} : intel_map());
    rig.script.screen(map);
    rig.script.start("intel");
    IntelRunState st;
    const double start = rig.clock->now();
    EXPECT_EQ(rig.i()._visit_intel_marker(st, MARKER.x, MARKER.y), std::nullopt);
    EXPECT_EQ(rig.script.reads_of("intel"), 8);
    EXPECT_GE(rig.clock->now() - start, 8 * 0.3);
    EXPECT_EQ(st.bounties.size(), detail_last ? 1u : 0u);
    EXPECT_EQ(st.ghost_tries.size(), detail_last ? 0u : 1u);
    EXPECT_EQ(rig.logged("情报：跳过悬赏"), detail_last);
    EXPECT_EQ(rig.logged("情报：候选点 (0.500, 0.400) 未打开详情，保留地图继续扫描"), !detail_last);
  }
}

TEST(AutoIntelFlow, AMarkerNeverFinishedIsTriedThreeTimesThenTheRunFails) {
  RunFlow f;
  // A detail without its button is skipped; the marker stays on the map.
  f.rig.script.screen("detail", {{"营救幸存者", 0.5, 0.3}});
  f.rig.script.on_key("detail", "esc", "intel");
  int grabs_at_last_return = 0;
  f.rig.script.on_enter([&](const std::string& name) {
    if (name == "intel") grabs_at_last_return = f.rig.script.grabs_of("intel");
  });
  const auto r = f.rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{false, "情报未打空：仍检测到 1 个普通标记，多次尝试未消失，请检查日志"}));
  EXPECT_EQ(f.rig.taps_near(MARKER, 0.02), 3);
  EXPECT_EQ(std::count(f.rig.logs.begin(), f.rig.logs.end(), "情报：复核发现仍有 1 个普通标记，重新尝试未确认项目"), 2);
  EXPECT_FALSE(f.rig.logged_part("情报：结束复核"));
  // Three review passes, one capture each, after the last try.
  EXPECT_EQ(f.rig.script.grabs_of("intel") - grabs_at_last_return, 3);
  EXPECT_EQ(r.tally.claimed, 0);
}

TEST(AutoIntelFlow, ATapThatClaimsDirectlyIsClosedAndNotCounted) {
  RunFlow f;
  f.rig.script.screen("detail", {{"恭喜获得", 0.5, 0.2}});
  f.rig.script.screen("intel_clean", intel_map());
  f.rig.script.on_tap("detail", ChoreRig::near({0.5, 0.93}), "intel_clean");
  f.rig.script.on_key("intel_clean", "esc", "home");
  const auto r = f.rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{true, "情报本轮处理 0 项；连续三次未检测到普通情报（悬赏跳过）"}));
  EXPECT_EQ(r.tally.claimed, 0);
  EXPECT_TRUE(f.rig.logged("情报：点击标记直接领取奖励，关闭奖励页后继续"));
  EXPECT_TRUE(f.rig.ch().keys().size() <= 1u);  // only the way home
}

TEST(AutoIntelFlow, AfterAnItemTheClaimIsTappedEvenWhenGrey) {
  RunFlow f;
  f.rescue("intel_after");
  const FracPoint claim{0.7, 0.92};
  f.rig.script.screen("intel_after", intel_map({{"一键领取", claim.x, claim.y}}));
  f.rig.script.screen("reward", {{"恭喜获得", 0.5, 0.2}});
  f.rig.script.screen("intel_clean", intel_map());
  f.rig.script.on_tap("intel_after", ChoreRig::near(claim), "reward");
  f.rig.script.on_tap("reward", ChoreRig::near({0.5, 0.93}), "intel_clean");
  f.rig.script.on_key("intel_clean", "esc", "home");
  const auto r = f.rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{true, "情报本轮处理 1 项；连续三次未检测到普通情报（悬赏跳过）"}));
  EXPECT_EQ(r.tally.claimed, 1);
  EXPECT_EQ(f.rig.taps_near(claim), 1);
  EXPECT_TRUE(f.rig.logged("情报：本项操作后已点击一键领取，继续扫描剩余标记"));
}

TEST(AutoIntelFlow, ARunThatFailsAfterAnItemReportsNoneHandled) {
  RunFlow f;
  // The rescue is worked, then the map does not come back.
  f.rescue("nowhere");
  f.rig.script.screen("nowhere", {{"？？？", 0.5, 0.5}});
  const auto r = f.rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{false, "任务后未返回情报地图"}));
  EXPECT_EQ(r.tally.claimed, 0);
}

// The one-tap claim above the map's bottom edge, green when lit.
const FracPoint CLAIM{0.7, 0.92};
void paint_lit_claim(common::Frame& f) { testkit::fill(f, {0.55, 0.895, 0.85, 0.945}, testkit::Color(60, 200, 40)); }
void paint_grey_claim(common::Frame& f) { testkit::fill(f, {0.55, 0.895, 0.85, 0.945}, testkit::Color(128, 128, 128)); }

TEST(AutoIntelFlow, OnlyALitClaimIsTakenAtTheStartOfAStepAndOnlyWhileClaiming) {
  struct Case {
    testkit::Painter paint;
    bool auto_claim;
    int taps;
  };
  const Case cases[] = {{paint_lit_claim, true, 1}, {paint_lit_claim, false, 0}, {paint_grey_claim, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taps);
    IntelRig rig;
    rig.i().options.intel_auto_claim = c.auto_claim;
    rig.script.screen("intel", intel_map({{"一键领取", CLAIM.x, CLAIM.y}}), c.paint);
    rig.script.screen("reward", {{"恭喜获得", 0.5, 0.2}});
    rig.script.screen("claimed", intel_map());
    rig.script.on_tap("intel", ChoreRig::near(CLAIM), "reward");
    rig.script.on_tap("reward", ChoreRig::near({0.5, 0.93}), "claimed");
    rig.home_by_esc({"intel", "claimed"});
    rig.script.start("intel");
    const auto r = rig.i().auto_intel();
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(rig.taps_near(CLAIM), c.taps);
    EXPECT_EQ(rig.logged("情报：优先领取亮起的一键奖励，再扫描标记"), c.taps == 1);
  }
}

TEST(AutoIntelFlow, AMarkerGoneFromTheSecondCaptureIsNotTappedWhereItWas) {
  RunFlow f;
  const FracPoint moved{0.3, 0.6};
  f.rig.script.screen("intel_moved", intel_map(), [&](common::Frame& fr) { testkit::circle(fr, moved, 0.045, RED); });
  f.rig.script.screen("detail", {{"悬赏", 0.5, 0.3}, {"前往查看", 0.5, 0.7}});
  f.rig.script.on_tap("intel_moved", ChoreRig::near(moved, 0.02), "detail");
  f.rig.script.on_key("detail", "esc", "intel_moved");
  f.rig.home_by_esc({"intel_moved"});
  // The map moves right after the first step's capture (the entry reads it
  // twice before), so the capture that finds the marker again misses it.
  auto flaky = std::make_shared<autopilot::test::FlakyChannel>();
  flaky->fail_grab = [&] {
    if (f.rig.script.current() == "intel" && f.rig.script.grabs_of("intel") == GRABS_BEFORE_MOVE)
      f.rig.script.go("intel_moved");
    return false;
  };
  f.rig.use(flaky);
  const auto r = f.rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{true, "情报本轮处理 0 项；连续三次未检测到普通情报（悬赏跳过）"}));
  EXPECT_TRUE(f.rig.logged("情报：标记位置已变化，重新取图定位，不点击旧坐标"));
  EXPECT_EQ(f.rig.taps_near(MARKER, 0.02), 0);
  EXPECT_EQ(f.rig.taps_near(moved, 0.02), 1);
}

TEST(AutoIntelFlow, AHundredStepsWithoutAnEndStopTheRun) {
  IntelRig rig;
  const common::OcrLines reward = {{"恭喜获得", 0.5, 0.2}};
  // Every step finds a reward layer that its closer sees gone at once; the
  // hundred and first step would find no map.
  testkit::Screen s;
  s.name = "flicker";
  s.reads = {reward, intel_map(), intel_map()};
  for (int step = 0; step < 100; ++step) {
    s.reads.push_back(reward);
    s.reads.push_back(intel_map());
  }
  s.reads.push_back(autopilot::test::home_rows());
  rig.script.screen(s);
  rig.script.start("flicker");
  const auto r = rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{false, "情报达到本轮安全执行上限"}));
  EXPECT_EQ(r.tally.claimed, 0);
  EXPECT_EQ(rig.script.reads_of("flicker"), 203);
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(AutoIntelFlow, TheDetailWordsDecideTheKindAndABountyWinsOverIt) {
  struct Case {
    common::OcrLines detail;
    std::string kind_line;  // empty: no action
    bool bounty;
  };
  const Case cases[] = {
      {{{"狩猎", 0.5, 0.3}, {"等级 12", 0.5, 0.35}, {"前往查看", GO.x, GO.y}}, "情报：击败野兽", false},
      {{{"营救幸存者", 0.5, 0.3}, {"英雄之旅", 0.5, 0.35}, {"前往查看", GO.x, GO.y}}, "情报：营救幸存者", false},
      {{{"悬赏", 0.5, 0.25}, {"击败野兽", 0.5, 0.3}, {"前往查看", GO.x, GO.y}}, "", true},
      {{{"狩猎", 0.5, 0.3}, {"前往查看", GO.x, GO.y}}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail[0].text + c.detail[1].text);
    RunFlow f;
    f.rig.script.screen("detail", c.detail);
    // Behind "前往查看" no button is ever found: the first action fails.
    f.rig.script.screen("blank", {{"加载中", 0.5, 0.5}});
    f.rig.script.on_tap("detail", ChoreRig::near(GO), "blank");
    f.rig.script.on_key("detail", "esc", "intel");
    IntelRunState st;
    const auto r = f.rig.i()._visit_intel_marker(st, MARKER.x, MARKER.y);
    EXPECT_EQ(f.rig.logged("情报：跳过悬赏"), c.bounty);
    EXPECT_EQ(st.bounties.size(), c.bounty ? 1u : 0u);
    if (c.kind_line.empty()) {
      EXPECT_FALSE(r) << r->message;
      EXPECT_EQ(f.rig.taps_near(GO), 0);
      EXPECT_EQ(st.failed, !c.bounty);
    } else {
      ASSERT_TRUE(r);
      EXPECT_TRUE(f.rig.logged(c.kind_line));
      EXPECT_EQ(r->message.rfind(c.kind_line.substr(std::string("情报：").size()) + "：", 0), 0u) << r->message;
    }
  }
}

}  // namespace
}  // namespace scout_chores::test
