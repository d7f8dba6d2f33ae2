#include <gtest/gtest.h>

#include "borough_rig.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;

TEST(DawnPage, TitleAndButtonBandsAreStrict) {
  struct Case {
    OcrLines lines;
    bool title;
    std::size_t buttons;
  } cases[] = {
      {{{"晨曦回礼", 0.5, 0.18}, {"一 键 领取", 0.5, 0.7}}, true, 1},
      {{{"晨曦回礼", 0.5, 0.25}, {"领取", 0.5, 0.7}}, false, 1},
      {{{"晨曦回礼活动", 0.9, 0.11}, {"一键领取奖励", 0.5, 0.7}}, true, 0},
      {{{"领取", 0.3, 0.7}, {"领取", 0.5, 0.79}, {"领取", 0.5, 0.64}}, false, 0},
      {{{"一键领取", 0.5, 0.7}, {"领取", 0.6, 0.7}}, false, 2},
  };
  for (const auto& c : cases) {
    const auto rows = autopilot::_as_rows(c.lines);
    EXPECT_EQ(M::_dawn_title(rows), c.title) << c.lines[0].text;
    EXPECT_EQ(M::_dawn_buttons(rows).size(), c.buttons) << c.lines[0].text;
  }
}

const FracPoint BUTTON{0.5, 0.7};

struct DawnFlow {
  BoroughRig rig;
  explicit DawnFlow(OcrLines page = {{"晨曦回礼", 0.5, 0.18}, {"一键领取", 0.5, 0.7}},
                    OcrLines reward = {{"恭喜获得", 0.5, 0.3}}) {
    rig.home_by_esc({"side", "dawn", "reward"});
    rig.sidebar({{"晨曦回礼", 0.3, 0.4}, {"可领取", 0.3, 0.42}});
    rig.on_entry("side", 0.4, "dawn");
    rig.script.screen("dawn", page);
    rig.script.on_tap("dawn", ChoreRig::near(BUTTON), "reward");
    rig.script.screen("reward", reward);
    rig.script.on_tap("reward", ChoreRig::near(M::SUPPLY_BLANK), "home");
    rig.script.start("home");
  }
};

TEST(ClaimDawnGift, ClaimsOnceAndClosesTheLayer) {
  DawnFlow f;
  EXPECT_EQ(f.rig.b->claim_dawn_gift(), (TaskResult{true, "晨曦回礼：已领取并返回主界面"}));
  EXPECT_EQ(f.rig.taps_near(BUTTON), 1);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(ClaimDawnGift, TwoButtonsOrAnUnreadAfterwardsTapNothingMore) {
  {
    DawnFlow f({{"晨曦回礼", 0.5, 0.18}, {"一键领取", 0.5, 0.7}, {"领取", 0.6, 0.72}});
    EXPECT_EQ(f.rig.b->claim_dawn_gift(), (TaskResult{false, "未确认晨曦回礼一键领取按钮，未点击"}));
    EXPECT_EQ(f.rig.taps_near(BUTTON), 0);
  }
  {
    DawnFlow f({{"晨曦回礼", 0.5, 0.18}, {"一键领取", 0.5, 0.7}}, {});
    EXPECT_EQ(f.rig.b->claim_dawn_gift(), (TaskResult{false, "晨曦回礼点击后未确认领取，不重复点击"}));
    EXPECT_EQ(f.rig.taps_near(BUTTON), 1);
  }
}

// Ten looks for the page with its one button, ten reads for the button gone.
TEST(ClaimDawnGift, TenLooksBeforeTheTapAndTenAfterIt) {
  const OcrLines page = {{"晨曦回礼", 0.5, 0.18}, {"一键领取", 0.5, 0.7}};
  const OcrLines loading = {{"加载中", 0.5, 0.5}};
  for (const int late : {9, 10}) {
    DawnFlow f;
    testkit::Screen dawn;
    dawn.name = "dawn";
    dawn.reads.assign(static_cast<std::size_t>(late), loading);
    dawn.reads.push_back(page);
    f.rig.script.screen(dawn);
    const TaskResult want = late == 9 ? TaskResult{true, "晨曦回礼：已领取并返回主界面"}
                                      : TaskResult{false, "未确认晨曦回礼一键领取按钮，未点击"};
    EXPECT_EQ(f.rig.b->claim_dawn_gift(), want) << late;
    EXPECT_EQ(f.rig.taps_near(BUTTON), late == 9 ? 1 : 0) << late;
  }
  for (const int late : {9, 10}) {
    DawnFlow f;
    testkit::Screen reward;
    reward.name = "reward";
    reward.reads.assign(static_cast<std::size_t>(late), page);
    reward.reads.push_back({{"恭喜获得", 0.5, 0.3}});
    f.rig.script.screen(reward);
    const TaskResult want = late == 9 ? TaskResult{true, "晨曦回礼：已领取并返回主界面"}
                                      : TaskResult{false, "晨曦回礼点击后未确认领取，不重复点击"};
    EXPECT_EQ(f.rig.b->claim_dawn_gift(), want) << late;
    EXPECT_EQ(f.rig.taps_near(BUTTON), 1) << late;
  }
}

TEST(ClaimDawnGift, NoEntryIsDoneOnlyWhenTheSidebarWasRead) {
  {
    // The sidebar never opens: a failure although finished tasks are hidden.
    BoroughRig rig;
    rig.home_by_esc({});
    rig.script.start("home");
    rig.b->_sidebar_hide_completed = true;
    EXPECT_EQ(rig.b->claim_dawn_gift(), (TaskResult{false, "未定位可领取的晨曦回礼"}));
  }
  {
    DawnFlow f({}, {});
    f.rig.sidebar({{"晨曦回礼", 0.3, 0.4}, {"12:00:00", 0.3, 0.42}});
    EXPECT_EQ(f.rig.b->claim_dawn_gift(), (TaskResult{false, "未定位可领取的晨曦回礼"}));
    EXPECT_TRUE(f.rig.logged_start("晨曦回礼侧栏最后状态："));
  }
}

// A sidebar read to its end without the entry is the day's gift taken only
// while finished tasks are hidden; shown, its absence finds nothing to claim.
TEST(ClaimDawnGift, ASidebarWithoutTheEntryIsDoneWhileFinishedTasksAreHidden) {
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    BoroughRig rig;
    rig.home_by_esc({"side"});
    rig.sidebar({{"兵营", 0.3, 0.4}, {"空闲", 0.3, 0.42}});
    rig.script.start("home");
    rig.b->_sidebar_hide_completed = hidden;
    const TaskResult want = hidden ? TaskResult{true, "侧栏已没有晨曦回礼入口（已领取或隐藏），无需处理"}
                                   : TaskResult{false, "未定位可领取的晨曦回礼"};
    EXPECT_EQ(rig.b->claim_dawn_gift(), want);
    EXPECT_EQ(rig.script.current(), "home");
  }
}

}  // namespace
}  // namespace borough_chores::test
