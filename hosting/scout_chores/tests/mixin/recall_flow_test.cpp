// Recall from the wild map's march list and through the sidebar's wild
// queue, closing the queue panel and the march slot wait.

#include <gtest/gtest.h>

#include <vector>

#include "common/clock.h"
#include "intel_rig.h"

namespace scout_chores::test {
namespace {

using L = common::OcrLines;

const FracPoint ARROW{0.3, 0.262};
const FracRegion TRIANGLE{0.0, 0.42, 0.05, 0.46};

// The wild map with its march list: count and two gathering teams.
L wild_map(const std::string& count) {
  return {{"行军 " + count, 0.1, 0.15}, {"采集中", 0.15, 0.25},    {"00:05:00", 0.15, 0.265},
          {"采集中", 0.15, 0.35},       {"00:09:00", 0.15, 0.365}, {"城镇", 0.9, 0.95}};
}

struct WildRecall {
  IntelRig rig;
  WildRecall() {
    {
      std::lock_guard<std::mutex> lock(IntelSession::_intel_recall_mutex);
      IntelSession::_intel_recall_checks.clear();
    }
    rig.script.screen("map", wild_map("2/2"));
    rig.script.start("map");
  }
};

TEST(RecallFromWildList, TheArrowThenTheConfirmThenTheFreedSlot) {
  WildRecall f;
  f.rig.script.screen("dialog", {{"确定要召回部队吗？", 0.5, 0.45}, {"取消", 0.3, 0.62}, {"确定", 0.7, 0.62}});
  f.rig.script.screen("after", wild_map("1/2"));
  f.rig.script.on_tap("map", ChoreRig::near(ARROW), "dialog");
  f.rig.script.on_tap("dialog", ChoreRig::near({0.7, 0.62}), "after");
  EXPECT_TRUE(f.rig.i()._recall_from_wild_list());
  EXPECT_TRUE(f.rig.i()._intel_recalled_for_task);
  EXPECT_TRUE(f.rig.i()._intel_recalled_at);
  EXPECT_EQ(f.rig.i().options.intel_recall_state.value("attempted", false), true);
  EXPECT_TRUE(f.rig.logged("情报：行军 2/2 已满，召回剩余 5 分钟的采集队 (0.300, 0.262)"));
}

TEST(RecallFromWildList, NoDialogOnTheMapSendsNoBackKey) {
  WildRecall f;
  // The arrow tap opens nothing: the map stays.
  EXPECT_FALSE(f.rig.i()._recall_from_wild_list());
  EXPECT_TRUE(f.rig.ch().keys().empty());
  EXPECT_TRUE(f.rig.logged_part("当前画面无法确认，不发送 ESC"));
  // The failed try keeps the window's gate shut for 60 s.
  EXPECT_FALSE(f.rig.i()._recall_from_wild_list());
  EXPECT_EQ(f.rig.ch().clicks().size(), 1u);
  f.rig.clock->advance(61);
  EXPECT_FALSE(f.rig.i()._recall_from_wild_list());
  EXPECT_EQ(f.rig.ch().clicks().size(), 2u);
}

TEST(RecallFromWildList, AMarchDetailInsteadOfTheDialogIsClosedByTheBackKey) {
  WildRecall f;
  f.rig.script.screen("mine", {{"采集量 3000", 0.5, 0.5}, {"召回", 0.3, 0.85}});
  f.rig.script.on_tap("map", ChoreRig::near(ARROW), "mine");
  f.rig.script.on_key("mine", "esc", "map");
  EXPECT_FALSE(f.rig.i()._recall_from_wild_list());
  EXPECT_EQ(f.rig.ch().keys().size(), 1u);
  EXPECT_EQ(f.rig.script.current(), "map");
}

TEST(RecallFromWildList, AFreeSlotNeedsNoRecall) {
  IntelRig rig;
  rig.script.screen("map", wild_map("1/2"));
  rig.script.start("map");
  EXPECT_TRUE(rig.i()._recall_from_wild_list());
  EXPECT_TRUE(rig.ch().clicks().empty());
}

// The sidebar's wild page: two gathering teams in two slots.
L wild_page() {
  return {{"城镇", 0.168, 0.211},  {"野外", 0.471, 0.211}, {"行军队列 2/2", 0.3, 0.26}, {"采集中", 0.3, 0.3},
          {"00:05:00", 0.3, 0.32}, {"采集中", 0.3, 0.4},   {"00:09:00", 0.3, 0.42}};
}

TEST(RecallThroughSidebar, DetailRecallConfirmAndTheReturningMarch) {
  IntelRig rig;
  rig.script.screen("side", wild_page());
  rig.script.screen("mine", {{"采集量 3000", 0.5, 0.5}, {"召回", 0.3, 0.85}});
  rig.script.screen("confirm", {{"确定要召回部队吗", 0.5, 0.45}, {"确定", 0.7, 0.63}});
  rig.script.screen("after", {{"返程", 0.2, 0.5}});
  rig.script.on_tap("side", ChoreRig::near({0.57, 0.31}), "mine");
  rig.script.on_tap("mine", ChoreRig::near({0.3, 0.85}), "confirm");
  rig.script.on_tap("confirm", ChoreRig::near({0.7, 0.63}), "after");
  rig.script.start("side");
  const RecallCandidate chosen{300, {0.57, 0.31}};
  EXPECT_TRUE(rig.i()._recall_intel_gatherer(chosen, 2, "打熊"));
  EXPECT_TRUE(rig.logged("打熊：已确认召回，等待队列空位后继续"));
  EXPECT_EQ(rig.ch().clicks().size(), 3u);
}

TEST(RecallThroughSidebar, AMovedRowIsNotTapped) {
  IntelRig rig;
  rig.script.screen("side", wild_page());
  rig.script.start("side");
  EXPECT_FALSE(rig.i()._recall_intel_gatherer({300, {0.57, 0.326}}, 2));
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(CloseQueuePanel, TheExitPromptIsCancelledOnlyWhereItsCancelIsProven) {
  for (const bool cancel_read : {true, false}) {
    IntelRig rig;
    L prompt = {{"确定退出游戏吗？", 0.5, 0.45}, {"确定", 0.66, 0.62}};
    if (cancel_read) prompt.push_back({"取消", 0.34, 0.62});
    rig.script.screen("exit", prompt);
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.on_tap("exit", ChoreRig::near({0.34, 0.62}), "home");
    rig.script.on_key("exit", "esc", "home");
    rig.script.start("exit");
    EXPECT_TRUE(rig.i()._close_intel_queue_panel());
    EXPECT_EQ(rig.ch().clicks().size(), cancel_read ? 1u : 0u);
    EXPECT_EQ(rig.ch().keys().size(), cancel_read ? 0u : 1u);
  }
}

TEST(CloseQueuePanel, NothingOpenMeansNoTap) {
  IntelRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.start("home");
  EXPECT_TRUE(rig.i()._close_intel_queue_panel());
  EXPECT_TRUE(rig.ch().clicks().empty());
}

struct SlotWait {
  IntelRig rig;
  explicit SlotWait(L page) {
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.screen("side", std::move(page));
    rig.script.on_tap("home", TRIANGLE, "side");
    rig.script.on_tap("side", ChoreRig::near(autopilot::SIDEBAR_CLOSE), "home");
    rig.script.start("home");
  }
};

L busy_page() {
  return {{"城镇", 0.168, 0.211},  {"野外", 0.471, 0.211}, {"行军队列 2/2", 0.3, 0.26}, {"行军中", 0.3, 0.3},
          {"00:05:00", 0.3, 0.32}, {"行军中", 0.3, 0.4},   {"00:09:00", 0.3, 0.42}};
}

TEST(MarchSlotWait, AnIdleSlotClosesThePanelAndAnswersTrue) {
  L page = busy_page();
  page.push_back({"空闲中", 0.3, 0.5});
  SlotWait f(page);
  EXPECT_TRUE(f.rig.i()._wait_intel_march_slot());
  EXPECT_TRUE(f.rig.logged("情报：野外队列存在空闲中，直接继续，不召回采集队"));
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(MarchSlotWait, ASlotThatNeverFreesHandsBackWithinItsLimits) {
  SlotWait f(busy_page());
  const double start = common::monotonic();
  try {
    f.rig.i()._wait_intel_march_slot();
    FAIL() << "the wait did not end";
  } catch (const autopilot::HostingDeferred& d) {
    EXPECT_EQ(d.delay, 30);
    EXPECT_EQ(std::string(d.what()), "情报等待队列 · 野外队列未识别到可召回采集行，稍后复查，先处理其他账号");
  }
  EXPECT_LE(common::monotonic() - start, SLOT_WAIT_LIMIT + 60);
  EXPECT_LE(f.rig.taps_near(autopilot::SIDEBAR_CLOSE), SLOT_WAIT_PASSES);
  EXPECT_GE(f.rig.taps_near(autopilot::SIDEBAR_CLOSE), 2);
  // The same state text is logged once.
  int logged = 0;
  for (const auto& l : f.rig.logs) logged += l == SLOT_NO_CANDIDATE_TEXT;
  EXPECT_EQ(logged, 1);
}

TEST(MarchSlotWait, TheQueueIsLookedAtAgainEveryTenSeconds) {
  SlotWait f(busy_page());
  std::vector<double> looks;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "side") looks.push_back(common::monotonic());
  });
  EXPECT_THROW(f.rig.i()._wait_intel_march_slot(), autopilot::HostingDeferred);
  ASSERT_GE(looks.size(), 3u);
  for (std::size_t i = 1; i < looks.size(); ++i) {
    // Ten seconds of rest and the few of the look itself (whose own length
    // varies by a few tenths).
    EXPECT_GE(looks[i] - looks[i - 1], 9.5) << i;
    EXPECT_LE(looks[i] - looks[i - 1], 14.0) << i;
  }
}

TEST(MarchSlotWait, CooperativeHostingHandsBackAtTheFirstBusyPass) {
  SlotWait f(busy_page());
  f.rig.i().options.cooperative = true;
  EXPECT_THROW(f.rig.i()._wait_intel_march_slot(), autopilot::HostingDeferred);
  EXPECT_EQ(f.rig.taps_near(autopilot::SIDEBAR_CLOSE), 1);
  EXPECT_TRUE(f.rig.states.empty());
}

}  // namespace
}  // namespace scout_chores::test
