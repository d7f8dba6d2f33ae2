// Recall from the wild map's march list and through the sidebar's wild
// queue, closing the queue panel and the march slot wait.

#include <gtest/gtest.h>

#include <optional>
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
  // Another window's gate is its own: shut there, open here, left as it was.
  const common::Hwnd own = f.rig.i().ch->hwnd(), other = own + 1;
  const double now = common::now();
  {
    std::lock_guard<std::mutex> lock(IntelSession::_intel_recall_mutex);
    IntelSession::_intel_recall_checks[other] = now + 45;
  }
  EXPECT_TRUE(f.rig.i()._recall_from_wild_list());
  {
    std::lock_guard<std::mutex> lock(IntelSession::_intel_recall_mutex);
    EXPECT_EQ(IntelSession::_intel_recall_checks[other], now + 45);
    EXPECT_NEAR(IntelSession::_intel_recall_checks[own], now + 60, 1);
  }
  EXPECT_TRUE(f.rig.i()._intel_recalled_for_task);
  EXPECT_TRUE(f.rig.i()._intel_recalled_at);
  EXPECT_EQ(f.rig.i().options.intel_recall_state.value("attempted", false), true);
  EXPECT_TRUE(f.rig.logged("情报：行军 2/2 已满，召回剩余 5 分钟的采集队 (0.300, 0.262)"));
}

// After the confirm tap only a freed slot on the counter or a returning row
// in the list proves the recall, within eight looks; a "确定" outside the
// dialog's button area is never tapped.
TEST(RecallFromWildList, TheRecallIsProvenByTheCounterOrAReturningRow) {
  const L full = wild_map("2/2");
  auto with = [&full](common::OcrLine extra) {
    L l = full;
    l.push_back(std::move(extra));
    return l;
  };
  struct Case {
    const char* what;
    common::OcrLine ok_button;
    L after;
    bool ok;
    const char* line;
    int after_reads;
  };
  const Case cases[] = {
      {"counter freed", {"确定", 0.7, 0.62}, wild_map("1/2"), true, "情报：已确认召回采集队，继续情报", 1},
      {"returning row", {"确定", 0.7, 0.62}, with({"返程", 0.40, 0.30}), true, "情报：已确认召回采集队，继续情报", 1},
      {"returning row right of the list",
       {"确定", 0.7, 0.62},
       with({"返程", 0.45, 0.30}),
       false,
       "情报：召回后未读到返回状态或空闲队列",
       8},
      {"returning row below the list",
       {"确定", 0.7, 0.62},
       with({"返程", 0.40, 0.65}),
       false,
       "情报：召回后未读到返回状态或空闲队列",
       8},
      {"confirm outside its area",
       {"确定", 0.7, 0.75},
       wild_map("1/2"),
       false,
       "情报：召回确认框未找到「确定」按钮",
       0},
  };
  for (const auto& c : cases) {
    WildRecall f;
    f.rig.script.screen("dialog", {{"确定要召回部队吗？", 0.5, 0.45}, {"取消", 0.3, 0.62}, c.ok_button});
    f.rig.script.screen("after", c.after);
    f.rig.script.on_tap("map", ChoreRig::near(ARROW), "dialog");
    f.rig.script.on_tap("dialog", ChoreRig::near({c.ok_button.x, c.ok_button.y}), "after");
    EXPECT_EQ(f.rig.i()._recall_from_wild_list(), c.ok) << c.what;
    EXPECT_TRUE(f.rig.logged(c.line)) << c.what;
    EXPECT_EQ(f.rig.script.reads_of("after"), c.after_reads) << c.what;
    EXPECT_EQ(f.rig.ch().clicks().size(), c.after_reads ? 2u : 1u) << c.what;
    EXPECT_TRUE(f.rig.ch().keys().empty()) << c.what;
    EXPECT_EQ(f.rig.i()._intel_recalled_for_task, c.ok) << c.what;
  }
}

TEST(RecallFromWildList, AnArrowThatBringsNoDialogGetsOneBackKeyAndShutsTheGate) {
  WildRecall f;
  // The arrow tap opens nothing: the map stays.
  EXPECT_FALSE(f.rig.i()._recall_from_wild_list());
  EXPECT_EQ(f.rig.ch().keys(), std::vector<std::string>{"esc"});
  EXPECT_TRUE(f.rig.logged("情报：点击召回箭头后未出现「确定要召回部队吗」，按 ESC 返回"));
  // The failed try keeps the window's gate shut for 60 s: no tap, no key.
  EXPECT_FALSE(f.rig.i()._recall_from_wild_list());
  EXPECT_EQ(f.rig.ch().clicks().size(), 1u);
  EXPECT_EQ(f.rig.ch().keys().size(), 1u);
  f.rig.clock->advance(61);
  EXPECT_FALSE(f.rig.i()._recall_from_wild_list());
  EXPECT_EQ(f.rig.ch().clicks().size(), 2u);
  EXPECT_EQ(f.rig.ch().keys().size(), 2u);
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

// After the recall tap: the dialog's "确定", or a returning row already in the
// list; then the counter or a returning row left of 0.3 proves it.
TEST(RecallThroughSidebar, OnlyASeenResultCountsAndEachTapIsMadeOnce) {
  const L mine = {{"采集量 3000", 0.5, 0.5}, {"召回", 0.3, 0.85}};
  const L dialog = {{"确定要召回部队吗", 0.5, 0.45}, {"确定", 0.7, 0.63}};
  struct Case {
    const char* what;
    L after_recall;  // the screen the recall tap leads to
    L after_ok;      // the screen the dialog's "确定" leads to
    bool ok;
    const char* line;
    std::size_t clicks;
  };
  const Case cases[] = {
      {"dialog, counter freed", dialog, {{"行军 4/5", 0.1, 0.15}}, true, "打熊：已确认召回，等待队列空位后继续", 3},
      {"no dialog, returning row", {{"返程", 0.2, 0.5}}, {}, true, "打熊：已确认召回，等待队列空位后继续", 2},
      {"no dialog, nothing", {{"采集量 3000", 0.5, 0.5}}, {}, false, "打熊：未确认召回结果，不继续点击", 2},
      {"dialog, a returning row right of 0.3",
       dialog,
       {{"行军 5/5", 0.1, 0.15}, {"返回", 0.35, 0.5}},
       false,
       "打熊：召回后未读到返回状态，不连续召回",
       3},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("side", wild_page());
    rig.script.screen("mine", mine);
    rig.script.screen("recalled", c.after_recall);
    rig.script.screen("ok", c.after_ok);
    rig.script.on_tap("side", ChoreRig::near({0.57, 0.31}), "mine");
    rig.script.on_tap("mine", ChoreRig::near({0.3, 0.85}), "recalled");
    rig.script.on_tap("recalled", ChoreRig::near({0.7, 0.63}), "ok");
    rig.script.start("side");
    // 0.015 from the fresh reading's row is still the same row.
    EXPECT_EQ(rig.i()._recall_intel_gatherer({300, {0.57, 0.325}}, 2, "打熊"), c.ok) << c.what;
    EXPECT_TRUE(rig.logged(c.line)) << c.what;
    EXPECT_TRUE(rig.logged("打熊：采集队剩余300秒，点击野外队列右侧箭头打开矿点详情")) << c.what;
    for (const auto& l : rig.logs) {
      EXPECT_EQ(l.rfind("打熊：", 0), 0u) << l;
    }
    EXPECT_EQ(rig.ch().clicks().size(), c.clicks) << c.what;
    if (c.after_ok.size() == 2) {
      EXPECT_EQ(rig.script.reads_of("ok"), 8) << c.what;
    }
  }
}

// The mine page must show its gathering words beside the recall button:
// "采集量" or "采集者", the button inside (0.12, 0.76)–(0.54, 0.94); without
// them the page is read three times, with two waits of 0.5 s, and nothing
// more is tapped.
TEST(RecallThroughSidebar, ARecallButtonOutsideItsRegionOrWithoutTheGatheringWordsIsNotTapped) {
  struct Case {
    const char* what;
    L mine;
    bool recalled;
  };
  const Case cases[] = {
      {"gathered amount", {{"采集量 3000", 0.5, 0.5}, {"召回", 0.3, 0.85}}, true},
      {"gatherer", {{"采集者：小明", 0.5, 0.5}, {"召回", 0.3, 0.85}}, true},
      {"the button alone", {{"矿点 Lv.6", 0.5, 0.5}, {"召回", 0.3, 0.85}}, false},
      {"the button above its region", {{"采集量 3000", 0.5, 0.5}, {"召回", 0.3, 0.75}}, false},
      {"the button right of its region", {{"采集量 3000", 0.5, 0.5}, {"召回", 0.55, 0.85}}, false},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("side", wild_page());
    rig.script.screen("mine", c.mine);
    rig.script.screen("after", {{"返程", 0.2, 0.5}});
    rig.script.on_tap("side", ChoreRig::near({0.57, 0.31}), "mine");
    rig.script.on_tap("mine", ChoreRig::near({0.3, 0.85}), "after");
    rig.script.start("side");
    double entered = -1.0;
    rig.script.on_enter([&](const std::string& name) {
      if (name == "mine") entered = rig.clock->monotonic();
    });
    EXPECT_EQ(rig.i()._recall_intel_gatherer({300, {0.57, 0.31}}, 2, "打熊"), c.recalled) << c.what;
    EXPECT_EQ(rig.taps_near({0.3, 0.85}), c.recalled ? 1 : 0) << c.what;
    EXPECT_EQ(rig.logged("打熊：未确认采集矿点详情中的召回按钮，不继续点击"), !c.recalled) << c.what;
    if (!c.recalled) {
      EXPECT_EQ(rig.ch().clicks().size(), 1u) << c.what;
      EXPECT_EQ(rig.script.reads_of("mine"), 3) << c.what;
      EXPECT_EQ(rig.script.current(), "mine") << c.what;
      ASSERT_GE(entered, 0.0);
      EXPECT_GE(rig.clock->monotonic() - entered, 1.0) << c.what;
    }
  }
}

// A stop during the wait between two verification polls ends the call at
// once: false, no line of its own, nothing more read or tapped.
TEST(RecallThroughSidebar, AStopDuringAVerificationWaitEndsWithoutTheLine) {
  IntelRig rig;
  rig.script.screen("side", wild_page());
  rig.script.screen("mine", {{"采集量 3000", 0.5, 0.5}, {"召回", 0.3, 0.85}});
  rig.script.screen("confirm", {{"确定要召回部队吗", 0.5, 0.45}, {"确定", 0.7, 0.63}});
  // The counter stays full: no sign of the return.
  rig.script.screen("ok", {{"行军 5/5", 0.1, 0.15}});
  rig.script.screen("later", {{"行军 5/5", 0.1, 0.15}});
  rig.script.on_tap("side", ChoreRig::near({0.57, 0.31}), "mine");
  rig.script.on_tap("mine", ChoreRig::near({0.3, 0.85}), "confirm");
  rig.script.on_tap("confirm", ChoreRig::near({0.7, 0.63}), "ok");
  // Past the settle after the confirm tap, in the polls' waits.
  rig.script.after("ok", 2.2, "later");
  rig.script.on_enter([&rig](const std::string& name) {
    if (name == "later") rig.s->stop();
  });
  rig.script.start("side");
  EXPECT_FALSE(rig.i()._recall_intel_gatherer({300, {0.57, 0.31}}, 2, "打熊"));
  EXPECT_GE(rig.script.reads_of("ok"), 2);
  EXPECT_LT(rig.script.reads_of("ok"), 8);
  EXPECT_EQ(rig.script.reads_of("later"), 0);
  EXPECT_FALSE(rig.logged("打熊：召回后未读到返回状态，不连续召回"));
  EXPECT_FALSE(rig.logged("打熊：已确认召回，等待队列空位后继续"));
  EXPECT_EQ(rig.ch().clicks().size(), 3u);
}

TEST(CloseQueuePanel, TheExitPromptIsCancelledAtItsReadCancelElseAtTheUsualPoint) {
  const FracPoint read_cancel{0.28, 0.64};
  for (const bool cancel_read : {true, false}) {
    IntelRig rig;
    L prompt = {{"确定退出游戏吗？", 0.5, 0.45}, {"确定", 0.66, 0.62}};
    if (cancel_read) prompt.push_back({"取消", read_cancel.x, read_cancel.y});
    rig.script.screen("exit", prompt);
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.on_tap("exit", ChoreRig::near(cancel_read ? read_cancel : autopilot::BTN_CANCEL_FALLBACK), "home");
    rig.script.start("exit");
    EXPECT_TRUE(rig.i()._close_intel_queue_panel()) << cancel_read;
    ASSERT_EQ(rig.ch().clicks().size(), 1u) << cancel_read;
    EXPECT_EQ(rig.taps_near(cancel_read ? read_cancel : autopilot::BTN_CANCEL_FALLBACK), 1) << cancel_read;
    // The panel's close point is not touched while the prompt shows.
    EXPECT_EQ(rig.taps_near(autopilot::SIDEBAR_CLOSE), 0);
    EXPECT_TRUE(rig.ch().keys().empty());
  }
}

// Only a prompt seen again counts against the cancel: an unread picture does not.
TEST(CloseQueuePanel, ACancelFollowedByAnUnreadPictureCountsAsDone) {
  IntelRig rig;
  rig.script.screen("exit", {{"确定退出游戏吗？", 0.5, 0.45}, {"取消", 0.3, 0.62}, {"确定", 0.66, 0.62}});
  testkit::Screen dark;
  dark.name = "dark";
  dark.no_frame = true;
  rig.script.screen(dark);
  rig.script.on_tap("exit", ChoreRig::near({0.3, 0.62}), "dark");
  rig.script.start("exit");
  EXPECT_TRUE(rig.i()._close_intel_queue_panel());
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
}

TEST(CloseQueuePanel, OneCloseTapAndThePanelMustBeGone) {
  for (const bool closes : {true, false}) {
    IntelRig rig;
    rig.script.screen("side", wild_page());
    rig.script.screen("home", autopilot::test::home_rows());
    if (closes) rig.script.on_tap("side", ChoreRig::near(autopilot::SIDEBAR_CLOSE), "home");
    rig.script.start("side");
    EXPECT_EQ(rig.i()._close_intel_queue_panel(), closes);
    EXPECT_EQ(rig.ch().clicks().size(), 1u);
    EXPECT_EQ(rig.taps_near(autopilot::SIDEBAR_CLOSE), 1);
  }
}

// The exit prompt that the close tap brings up is cancelled, and the answer
// is only whether it went.
TEST(CloseQueuePanel, AnExitPromptAfterTheCloseTapIsCancelled) {
  for (const bool goes : {true, false}) {
    IntelRig rig;
    rig.script.screen("side", wild_page());
    rig.script.screen("exit", {{"确定退出游戏吗？", 0.5, 0.45}, {"取消", 0.3, 0.62}, {"确定", 0.66, 0.62}});
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.on_tap("side", ChoreRig::near(autopilot::SIDEBAR_CLOSE), "exit");
    if (goes) rig.script.on_tap("exit", ChoreRig::near({0.3, 0.62}), "home");
    rig.script.start("side");
    EXPECT_EQ(rig.i()._close_intel_queue_panel(), goes);
    EXPECT_EQ(rig.taps_near(autopilot::SIDEBAR_CLOSE), 1);
    EXPECT_EQ(rig.taps_near({0.3, 0.62}), 1);
    EXPECT_EQ(rig.ch().clicks().size(), 2u);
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

// Ends the wait from inside the script once the sidebar was opened `looks` times.
void stop_after_looks(SlotWait& f, int looks, std::vector<double>& at) {
  f.rig.script.on_enter([&f, looks, &at](const std::string& n) {
    if (n != "side") return;
    at.push_back(common::monotonic());
    if (static_cast<int>(at.size()) == looks) f.rig.s->stop();
  });
}

TEST(MarchSlotWait, ASlotThatNeverFreesIsWaitedForUntilTheStop) {
  SlotWait f(busy_page());
  // Far past five minutes and two dozen passes; the stop comes as the 41st
  // look opens the sidebar.
  std::vector<double> looks;
  stop_after_looks(f, 41, looks);
  EXPECT_FALSE(f.rig.i()._wait_intel_march_slot());
  EXPECT_EQ(f.rig.taps_near(autopilot::SIDEBAR_CLOSE), 40);
  // Every pass reports its state; the same text is logged once.
  int reported = 0, logged = 0;
  for (const auto& [state, text] : f.rig.states) reported += state == "running" && text == SLOT_NO_CANDIDATE_TEXT;
  for (const auto& l : f.rig.logs) logged += l == SLOT_NO_CANDIDATE_TEXT;
  EXPECT_EQ(reported, 40);
  EXPECT_EQ(logged, 1);
}

TEST(MarchSlotWait, TheQueueIsLookedAtAgainEveryTenSeconds) {
  SlotWait f(busy_page());
  std::vector<double> looks;
  stop_after_looks(f, 4, looks);
  EXPECT_FALSE(f.rig.i()._wait_intel_march_slot());
  ASSERT_EQ(looks.size(), 4u);
  for (std::size_t i = 1; i < looks.size(); ++i) {
    // Ten seconds of rest and the few of the look itself (whose own length
    // varies by a few tenths).
    EXPECT_GE(looks[i] - looks[i - 1], 9.5) << i;
    EXPECT_LE(looks[i] - looks[i - 1], 14.0) << i;
  }
}

// The town view's own march counter proves a free slot, but only with a slot
// left and four slots or fewer.
TEST(MarchSlotWait, TheTownCounterShowsAFreeSlotUpToFourSlots) {
  struct Case {
    const char* counter;
    bool shortcut;
  };
  const Case cases[] = {{"2/3", true}, {"3/4", true}, {"4/5", false}, {"3/3", false}};
  for (const Case& c : cases) {
    SlotWait f(busy_page());
    // A stray "城镇" beside the toggle keeps the counter readable on the town view.
    L home = autopilot::test::home_rows();
    home.push_back({"城镇", 0.77, 0.87});
    home.push_back({std::string("行军 ") + c.counter, 0.1, 0.15});
    f.rig.script.screen("home", home);
    std::vector<double> looks;
    stop_after_looks(f, 2, looks);
    EXPECT_EQ(f.rig.i()._wait_intel_march_slot(), c.shortcut) << c.counter;
    const std::string line = std::string("情报：当前行军 ") + c.counter + "，仍有空闲队列，继续情报";
    EXPECT_EQ(f.rig.logged(line), c.shortcut) << c.counter;
    // The shortcut closes the sidebar it looked at.
    if (c.shortcut) {
      EXPECT_EQ(f.rig.script.current(), "home") << c.counter;
    }
  }
}

// The queue-full wait: the prompt goes with one back key, then the wild
// map's march list comes before the sidebar.
TEST(QueueSlotWait, AFreeSlotOnTheWildListNeedsNoSidebar) {
  IntelRig rig;
  rig.script.screen("full", {{"行军队列已满", 0.5, 0.4}});
  rig.script.screen("intel", intel_map({{"行军 1/2", 0.1, 0.15}}));
  rig.script.on_key("full", "esc", "intel");
  rig.script.start("full");
  EXPECT_TRUE(rig.i()._wait_intel_queue_slot());
  EXPECT_EQ(rig.ch().keys(), std::vector<std::string>{"esc"});
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_TRUE(rig.logged("情报：行军 1/2，已有空闲队列，不召回"));
}

// A free slot is only half the way: the intel map must come back too.
TEST(QueueSlotWait, AFreeSlotWithoutTheMapBackIsNoSuccess) {
  IntelRig rig;
  rig.script.screen("full", {{"行军队列已满", 0.5, 0.4}});
  rig.script.screen("wild", {{"行军 1/2", 0.1, 0.15}});
  rig.script.on_key("full", "esc", "wild");
  rig.script.start("full");
  EXPECT_FALSE(rig.i()._wait_intel_queue_slot());
  EXPECT_TRUE(rig.logged("情报：行军 1/2，已有空闲队列，不召回"));
}

TEST(QueueSlotWait, APromptThatStaysEndsItBeforeAnyRecall) {
  IntelRig rig;
  rig.script.screen("full", {{"行军队列已满", 0.5, 0.4}});
  rig.script.start("full");
  EXPECT_FALSE(rig.i()._wait_intel_queue_slot());
  EXPECT_EQ(rig.ch().keys().size(), 1u);
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_FALSE(rig.logged_part("野外地图未读到"));
}

TEST(QueueSlotWait, WithoutAWildListTheSidebarWaitMayRecall) {
  {
    std::lock_guard<std::mutex> lock(IntelSession::_intel_recall_mutex);
    IntelSession::_intel_recall_checks.clear();
  }
  // Both slots gather: the sidebar wait goes for the shorter team's arrow.
  SlotWait f(wild_page());
  std::vector<double> looks;
  stop_after_looks(f, 3, looks);
  EXPECT_FALSE(f.rig.i()._wait_intel_queue_slot());
  EXPECT_TRUE(f.rig.logged("情报：野外地图未读到「行军 N/N」，改用侧栏队列检查"));
  EXPECT_EQ(f.rig.taps_near({0.57, 0.31}), 1);
  EXPECT_TRUE(f.rig.logged("情报：未确认采集矿点详情中的召回按钮，不继续点击"));
}

// With recall allowed, a wild page where every slot gathers gets one recall
// once the window's gate is open; the pass after it follows at once, and the
// later passes only report the recalled team.
TEST(MarchSlotWait, OneRecallOnceTheGateOpensThenTheNextPassAtOnce) {
  for (const double gate_ahead : {0.0, 15.0}) {
    SCOPED_TRACE(gate_ahead);
    SlotWait f(wild_page());
    L returning = wild_page();
    returning.push_back({"返程", 0.2, 0.5});
    f.rig.script.screen("mine", {{"采集量 3000", 0.5, 0.5}, {"召回", 0.3, 0.85}});
    f.rig.script.screen("confirm", {{"确定要召回部队吗", 0.5, 0.45}, {"确定", 0.7, 0.63}});
    f.rig.script.screen("returning", returning);
    f.rig.script.on_tap("side", ChoreRig::near({0.57, 0.31}), "mine");
    f.rig.script.on_tap("mine", ChoreRig::near({0.3, 0.85}), "confirm");
    f.rig.script.on_tap("confirm", ChoreRig::near({0.7, 0.63}), "returning");
    f.rig.script.on_tap("returning", ChoreRig::near(autopilot::SIDEBAR_CLOSE), "home");
    const common::Hwnd own = f.rig.i().ch->hwnd();
    const double gate = common::now() + gate_ahead;
    {
      std::lock_guard<std::mutex> lock(IntelSession::_intel_recall_mutex);
      IntelSession::_intel_recall_checks.clear();
      if (gate_ahead > 0) IntelSession::_intel_recall_checks[own] = gate;
    }
    std::vector<double> looks;
    std::optional<double> opened_mine;
    std::optional<std::size_t> recall_look;
    std::size_t states_at_recall = 0;
    f.rig.script.on_enter([&](const std::string& n) {
      if (n == "mine") {
        opened_mine = common::now();
        recall_look = looks.size() - 1;
        states_at_recall = f.rig.states.size();
      }
      if (n != "side") return;
      looks.push_back(common::monotonic());
      // Two looks after the recall's own.
      if (recall_look && looks.size() == *recall_look + 3) f.rig.s->stop();
    });
    EXPECT_FALSE(f.rig.i()._wait_intel_march_slot(true));
    ASSERT_TRUE(opened_mine);
    EXPECT_GE(*opened_mine, gate);
    EXPECT_EQ(f.rig.taps_near({0.57, 0.31}), 1);
    EXPECT_TRUE(f.rig.i()._intel_recalled_for_task);
    EXPECT_TRUE(f.rig.i()._intel_recalled_at);
    EXPECT_EQ(f.rig.i().options.intel_recall_state.value("attempted", false), true);
    {
      std::lock_guard<std::mutex> lock(IntelSession::_intel_recall_mutex);
      EXPECT_NEAR(IntelSession::_intel_recall_checks[own], *opened_mine + 60, 5);
    }
    // Before the recall: the shut gate's passes say no candidate was taken.
    EXPECT_EQ(states_at_recall > 0, gate_ahead > 0);
    for (std::size_t i = 0; i < states_at_recall; ++i) EXPECT_EQ(f.rig.states[i].second, SLOT_NO_CANDIDATE_TEXT);
    // The recall's pass reports nothing and does not rest: the next look
    // follows within the few seconds of the look itself.
    ASSERT_TRUE(recall_look);
    ASSERT_EQ(looks.size(), *recall_look + 3);
    EXPECT_LT(looks[*recall_look + 1] - looks[*recall_look], 9.0);
    EXPECT_GE(looks[*recall_look + 2] - looks[*recall_look + 1], 9.5);
    ASSERT_EQ(f.rig.states.size(), states_at_recall + 1);
    EXPECT_EQ(f.rig.states.back(), (std::pair<std::string, std::string>{"running", SLOT_RECALLED_TEXT}));
    EXPECT_TRUE(f.rig.logged(SLOT_RECALLED_TEXT));
  }
}

// A cooperative session hands back after its first pass, with that pass's
// text and no report; a sidebar whose wild page never came is left open.
TEST(MarchSlotWait, TheHandBackCarriesThePassTextForLater) {
  struct Case {
    const char* what;
    std::string opens;  // the screen the triangle opens; none when empty
    const char* text;
    int close_taps;
  };
  const Case cases[] = {
      {"busy slots", "side", "情报等待队列 · 野外队列未识别到可召回采集行，稍后复查，先处理其他账号", 1},
      {"no sidebar", "", "情报等待队列 · 未能打开或识别野外队列，稍后复查，先处理其他账号", 0},
      {"no wild page", "town_side", "情报等待队列 · 未能打开或识别野外队列，稍后复查，先处理其他账号", 0},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    rig.script.screen("home", autopilot::test::home_rows());
    rig.script.screen("side", busy_page());
    rig.script.screen("town_side", {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}, {"建造中", 0.3, 0.3}});
    if (!c.opens.empty()) rig.script.on_tap("home", TRIANGLE, c.opens);
    for (const char* side : {"side", "town_side"})
      rig.script.on_tap(side, ChoreRig::near(autopilot::SIDEBAR_CLOSE), "home");
    rig.script.start("home");
    rig.i().options.cooperative = true;
    try {
      rig.i()._wait_intel_march_slot(true);
      ADD_FAILURE() << "no hand-back: " << c.what;
    } catch (const autopilot::HostingDeferred& d) {
      EXPECT_STREQ(d.what(), c.text) << c.what;
      EXPECT_EQ(d.delay, 30) << c.what;
    }
    EXPECT_EQ(rig.taps_near(autopilot::SIDEBAR_CLOSE), c.close_taps) << c.what;
    if (c.opens == "town_side") {
      EXPECT_EQ(rig.script.current(), "town_side");
      EXPECT_EQ(rig.taps_near(autopilot::BTN_TAB_WILD), 1);
    }
    EXPECT_TRUE(rig.states.empty()) << c.what;
    EXPECT_FALSE(rig.logged_part("情报等待队列")) << c.what;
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
