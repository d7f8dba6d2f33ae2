#include <gtest/gtest.h>

#include "autopilot/chores_daily.h"
#include "common/clock.h"
#include "chores_rig.h"
#include "testing/sidebar_model.h"
#include "testing/synthetic.h"

namespace autopilot::test {
namespace {

const common::OcrLines TABS3 = {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};
const FracRegion TRIANGLE{0.0, 0.42, 0.05, 0.46};
// The entry's button beside a label at y 0.4.
const FracRegion ENTRY_BUTTON{0.55, 0.40, 0.6, 0.43};
const FracPoint EXPLORE_TAB = board_point(diurnal_board::BTN_EXPLORE);
const FracPoint EXPLORE_FIXED = board_point(diurnal_board::BTN_EXPLORE_CLAIM);
const common::OcrLines EXPLORE_PAGE = {{"探险", 0.2, 0.05}, {"关卡 12-3", 0.5, 0.5}};
const common::OcrLines IDLE_DIALOG = {{"挂机收益", 0.5, 0.3}, {"领取", 0.5, 0.72}};
const FracPoint IDLE_CLAIM{0.5, 0.72};

// The sidebar's daily tab with its lit tab, so the search reads it as daily.
testkit::Screen daily_sidebar(common::OcrLines rows) {
  testkit::Screen s;
  s.name = "side_daily";
  s.lines = TABS3;
  s.lines.insert(s.lines.end(), rows.begin(), rows.end());
  s.lines.push_back({"完成任务后隐藏", 0.3, 0.7});
  s.replace_background = true;
  s.paint = [](common::Frame& f) {
    f.setTo(cv::Scalar(90, 90, 90));
    testkit::fill(f, {0.0, 0.5, 1.0, 0.6}, testkit::Color(30, 160, 60));
    testkit::fill(f, {0.45, 0.196, 0.59, 0.226}, testkit::Color(235, 235, 235));
  };
  return s;
}

struct ExploreFlow {
  ChoreRig rig;
  // With `entry_status` the sidebar shows the explore entry with that status
  // and its tap leads to `after_entry`; without it the sidebar never opens.
  // The other screens a tap leads to: of the dialog's claim, the explore
  // page's fixed claim point and the bottom explore tab.
  ExploreFlow(std::optional<std::string> entry_status, const std::string& after_entry = "idle",
              const std::string& idle_to = "home", const std::string& fixed_to = "idle",
              const std::string& tab_to = "explore") {
    rig.home_by_esc({"side_daily", "explore", "idle", "reward", "other"});
    rig.script.screen("explore", EXPLORE_PAGE);
    rig.script.screen("idle", IDLE_DIALOG);
    rig.script.screen("reward", {{"恭喜 获得", 0.5, 0.3}, {"木材 x100", 0.5, 0.5}});
    rig.script.screen("other", {{"活动中心", 0.5, 0.1}});
    if (entry_status) {
      rig.script.screen(daily_sidebar({{"探险挂机收益", 0.3, 0.4}, {*entry_status, 0.3, 0.42}}));
      rig.script.on_tap("home", TRIANGLE, "side_daily");
      rig.script.on_tap("side_daily", ENTRY_BUTTON, after_entry);
      rig.script.on_tap("side_daily", testkit::SidebarModel::CLOSE, "home");
    }
    rig.script.on_tap("home", ChoreRig::near(EXPLORE_TAB), tab_to);
    rig.script.on_tap("explore", ChoreRig::near(EXPLORE_FIXED), fixed_to);
    rig.script.on_tap("idle", ChoreRig::near(IDLE_CLAIM), idle_to);
    rig.script.on_tap("reward", ChoreRig::near({0.5, 0.88}), "home");
    rig.script.start("home");
  }
  bool fell_back() const { return rig.logged("探险领取：侧边栏点击后未直接打开挂机收益弹窗，回退底部探险入口"); }
};

TEST(ClaimExplore, SidebarEntryOpensTheDialogAndTheClaimIsConfirmed) {
  ExploreFlow f("已达上限");
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->claim_explore(), (common::TaskResult{true, "探险 / 挂机收益已确认领取，9小时后再领下一轮"}));
  ASSERT_EQ(rig.claims.size(), 1u);
  EXPECT_EQ(rig.claims[0].msg, "已领取");
  EXPECT_EQ(rig.claims[0].at, common::clock_text(common::now(), "%H:%M:%S"));
  EXPECT_EQ(rig.claims[0].count, 0) << "the controller counts the claims";
  ASSERT_TRUE(rig.s->result.explore_claim);
  EXPECT_EQ(rig.s->result.explore_claim->msg, "已领取");
  EXPECT_EQ(rig.taps_near(EXPLORE_TAB), 0);
  EXPECT_FALSE(f.fell_back());
}

TEST(ClaimExplore, RewardLayerAfterTheEntryCountsAsTheClaim) {
  ExploreFlow f("可领取", "reward");
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->claim_explore(), (common::TaskResult{true, "探险 / 挂机收益已从侧边栏确认领取，9小时后再领下一轮"}));
  EXPECT_EQ(rig.taps_near({0.5, 0.88}), 1);
  EXPECT_EQ(rig.claims.size(), 1u);
}

TEST(ClaimExplore, NoReadyEntryTakesTheBottomTabWithoutTheFallbackLine) {
  for (std::optional<std::string> status : {std::optional<std::string>{}, std::optional<std::string>{"02:10:00"}}) {
    ExploreFlow f(status);
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->claim_explore(), (common::TaskResult{true, "探险 / 挂机收益已确认领取，9小时后再领下一轮"}));
    EXPECT_FALSE(f.fell_back());
    EXPECT_EQ(rig.taps_near(EXPLORE_TAB), 1);
    // No "领取" read on the explore page: its fixed claim point.
    EXPECT_EQ(rig.taps_near(EXPLORE_FIXED), 1);
    EXPECT_EQ(rig.claims.size(), 1u);
  }
}

TEST(ClaimExplore, EntryThatLeadsElsewhereFallsBackAfterEightReads) {
  ExploreFlow f("已满", "other");
  auto& rig = f.rig;
  EXPECT_TRUE(rig.s->claim_explore().ok);
  EXPECT_TRUE(f.fell_back());
  // Eight reads, then the way home.
  EXPECT_EQ(rig.script.reads_of("other"), 9);
  EXPECT_EQ(rig.taps_near(EXPLORE_TAB), 1);
}

TEST(ClaimExplore, ExplorePageClaimOutsideItsRegionUsesTheFixedPoint) {
  ExploreFlow f(std::nullopt);
  auto& rig = f.rig;
  rig.script.screen("explore", {{"探险", 0.2, 0.05}, {"领取", 0.80, 0.50}});
  EXPECT_TRUE(rig.s->claim_explore().ok);
  EXPECT_EQ(rig.taps_near({0.8, 0.5}), 0);
  EXPECT_EQ(rig.taps_near(EXPLORE_FIXED), 1);
}

TEST(ClaimExplore, DialogFailuresGoHomeAndClaimNothing) {
  {
    // The dialog's button below its region is never tapped.
    ExploreFlow f("已达上限");
    auto& rig = f.rig;
    rig.script.screen("idle", {{"挂机收益", 0.5, 0.3}, {"领取", 0.5, 0.85}});
    EXPECT_EQ(rig.s->claim_explore(), (common::TaskResult{false, "挂机收益弹窗未识别到领取按钮，本轮跳过"}));
    EXPECT_EQ(rig.taps_near({0.5, 0.85}), 0);
    EXPECT_TRUE(rig.claims.empty());
    EXPECT_EQ(rig.script.current(), "home");
  }
  {
    // The dialog does not close.
    ExploreFlow f("已达上限", "idle", "idle");
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->claim_explore(), (common::TaskResult{false, "挂机收益领取后未确认弹窗退出，本轮跳过"}));
    EXPECT_TRUE(rig.claims.empty());
    EXPECT_FALSE(rig.s->result.explore_claim);
  }
  {
    // After the tap the picture reads empty.
    ExploreFlow f("已达上限", "idle", "blank");
    auto& rig = f.rig;
    rig.script.screen("blank", {});
    rig.script.on_key("blank", "esc", "home");
    EXPECT_EQ(rig.s->claim_explore(), (common::TaskResult{false, "挂机收益领取后未确认弹窗退出，本轮跳过"}));
    EXPECT_TRUE(rig.claims.empty());
  }
  {
    // The explore page's claim opens no dialog.
    ExploreFlow f(std::nullopt, "idle", "home", "explore");
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->claim_explore(),
              (common::TaskResult{false, "未出现挂机收益弹窗，未确认领取；本轮跳过，继续其他待办"}));
    EXPECT_EQ(rig.script.current(), "home");
  }
  {
    ExploreFlow f(std::nullopt, "idle", "home", "idle", "home");
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->claim_explore(), (common::TaskResult{false, "没进入探险页"}));
  }
}

}  // namespace
}  // namespace autopilot::test
