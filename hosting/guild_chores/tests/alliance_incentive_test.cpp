#include <gtest/gtest.h>

#include <algorithm>

#include "common/clock.h"
#include "common/text.h"
#include "guild_rig.h"
#include "testing/sidebar_model.h"

namespace guild_chores::test {
namespace {

const OcrLines TABS3 = {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};
const FracRegion TRIANGLE{0.0, 0.42, 0.05, 0.46};
// The entry's button beside its label at y 0.4.
const FracRegion ENTRY_BUTTON{0.55, 0.40, 0.6, 0.43};
const FracPoint REWARD_CLOSE{0.5, 0.88};
const OcrLines REWARD = {{"恭喜获得", 0.5, 0.3}, {"点击空白处关闭", 0.5, 0.9}};
const OcrLines READY_ENTRY = {{"每日活跃激励", 0.3, 0.4}, {"可领取", 0.3, 0.42}};

// The sidebar's daily tab with its lit tab.
testkit::Screen daily_sidebar(const std::string& name, OcrLines rows) {
  testkit::Screen s;
  s.name = name;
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

struct IncentiveFlow {
  GuildRig rig;
  // With `ready`, the sidebar shows the entry claimable and its tap leads to
  // `after_entry`; without, the sidebar never opens. `badge` paints the
  // incentive button's chest badge on the alliance page.
  IncentiveFlow(bool ready, const std::string& after_entry = "reward", bool badge = true) {
    rig.home_by_esc({"side_daily", "side_gone", "reward", "inc", "inc_done", "alliance", "popup"});
    rig.script.screen("reward", REWARD);
    rig.script.on_tap("reward", ChoreRig::near(REWARD_CLOSE), "home");
    rig.script.screen("alliance", alliance_rows(),
                      badge ? testkit::Painter(paint_incentive_badge) : testkit::Painter());
    rig.script.on_tap("home", ChoreRig::near(BTN_ALLIANCE), "alliance");
    if (ready) {
      rig.script.screen(daily_sidebar("side_daily", READY_ENTRY));
      rig.script.on_tap("home", TRIANGLE, "side_daily");
      rig.script.on_tap("side_daily", ENTRY_BUTTON, after_entry);
      rig.script.on_tap("side_daily", testkit::SidebarModel::CLOSE, "home");
      rig.script.on_tap("side_gone", testkit::SidebarModel::CLOSE, "home");
    }
    rig.script.start("home");
  }
};

TEST(IncentiveSidebar, RewardLayerAfterTheEntryIsClosedAndCounts) {
  IncentiveFlow f(true, "reward");
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：已从侧边栏领取每日活跃激励"}));
  EXPECT_EQ(f.rig.taps_near(REWARD_CLOSE), 1);
  EXPECT_EQ(f.rig.taps_near(BTN_ALLIANCE), 0);
}

TEST(IncentiveSidebar, IncentivePageClaimsTheCleanButtonOnly) {
  IncentiveFlow f(true, "inc");
  const OcrLines priced = {{"活跃激励", 0.3, 0.05}, {"领取", 0.8, 0.5}, {"钻石 100", 0.6, 0.5}};
  OcrLines page = priced;
  page.push_back({"领取", 0.8, 0.7});
  OcrLines done = priced;
  done.push_back({"已领取", 0.8, 0.7});
  f.rig.script.screen("inc", page);
  f.rig.script.screen("inc_done", done);
  f.rig.script.on_tap("inc", ChoreRig::near({0.8, 0.7}), "inc_done");
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：已从侧边栏领取每日活跃激励"}));
  EXPECT_EQ(f.rig.taps_near({0.8, 0.7}), 1);
  EXPECT_EQ(f.rig.taps_near({0.8, 0.5}), 0);
  EXPECT_TRUE(f.rig.logged("活跃激励：点击可领取按钮"));
}

TEST(IncentiveSidebar, PageWithNothingToClaimIsReportedAsChecked) {
  IncentiveFlow f(true, "inc");
  f.rig.script.screen("inc", {{"活跃激励", 0.3, 0.05}, {"已领取", 0.8, 0.5}});
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：已进入活跃激励页检查（当前无待领项）"}));
}

// A sidebar that no longer shows the entry ready, even one merely scrolled
// out of sight, counts as claimed straight from the sidebar.
TEST(IncentiveSidebar, EntryNoLongerShownReadyCountsAsClaimedDirectly) {
  IncentiveFlow f(true, "side_gone");
  f.rig.script.screen(daily_sidebar("side_gone", {{"竞技场", 0.3, 0.3}, {"可挑战", 0.3, 0.32}}));
  int reads_when_home = -1;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "home" && reads_when_home < 0) reads_when_home = f.rig.script.reads_of("side_gone");
  });
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：侧边栏每日活跃激励已直接领取"}));
  // One poll decides it; no second look before the way home.
  EXPECT_EQ(reads_when_home, 1 + 1);
  EXPECT_EQ(f.rig.taps_near(BTN_ALLIANCE), 0);
}

TEST(IncentiveSidebar, EntryStillReadyOnThreePollsGoesToTheAlliancePage) {
  IncentiveFlow f(true, "side_gone", false);
  f.rig.script.screen(daily_sidebar("side_gone", READY_ENTRY));
  int reads_when_home = -1;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "home" && reads_when_home < 0) reads_when_home = f.rig.script.reads_of("side_gone");
  });
  // Still ready on three polls: home, then the alliance page, which has no badge.
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：激励按钮没有宝箱角标，无需领取"}));
  EXPECT_EQ(f.rig.taps_near(BTN_ALLIANCE), 1);
  // Three polls, then the way home reads it once.
  EXPECT_EQ(reads_when_home, 3 + 1);
}

// A screen that proves nothing is looked at eight times, then the alliance
// page is tried.
TEST(IncentiveSidebar, EightPollsOfAScreenThatProvesNothing) {
  IncentiveFlow f(true, "loading", false);
  f.rig.script.screen("loading", {{"加载中", 0.5, 0.5}});
  f.rig.script.on_key("loading", "esc", "home");
  int reads_when_home = -1;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "home" && reads_when_home < 0) reads_when_home = f.rig.script.reads_of("loading");
  });
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：激励按钮没有宝箱角标，无需领取"}));
  // Eight polls, then the way home reads it once.
  EXPECT_EQ(reads_when_home, 8 + 1);
}

TEST(IncentiveSidebar, HomeOnThreePollsCountsAsTriggered) {
  IncentiveFlow f(true, "home");
  int reads_at_tap = -1;
  double tapped_at = 0;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n != "home" || reads_at_tap >= 0) return;
    reads_at_tap = f.rig.script.reads_of("home");
    tapped_at = common::monotonic();
  });
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：已触发侧边栏每日活跃激励"}));
  EXPECT_EQ(f.rig.taps_near(BTN_ALLIANCE), 0);
  // Three home polls 0.45 s apart, and no return home after them.
  ASSERT_GE(reads_at_tap, 0);
  EXPECT_EQ(f.rig.script.reads_of("home") - reads_at_tap, 3);
  EXPECT_GE(common::monotonic() - tapped_at, 2 * 0.45);
}

// ---- the alliance page road ------------------------------------------------------

struct AllianceRoad : IncentiveFlow {
  explicit AllianceRoad(bool badge = true, const std::string& progress = "800/800", bool comes_back = true)
      : IncentiveFlow(false, "", badge) {
    rig.script.screen("inc_page", {{"活跃激励", 0.3, 0.05}, {"个人活跃激励宝箱", 0.5, 0.6}, {progress, 0.2, 0.7}});
    rig.script.screen("inc_page_done", {{"活跃激励", 0.3, 0.05}, {"个人活跃激励宝箱", 0.5, 0.6}});
    rig.script.on_tap("alliance", ChoreRig::near({0.515, 0.95}), "inc_page");
    rig.script.on_tap("inc_page", ChoreRig::near({0.5, 0.6}), "inc_page_done");
    rig.script.on_key("inc_page", "esc", "alliance");
    if (comes_back) rig.script.on_key("inc_page_done", "esc", "alliance");
  }
};

TEST(IncentiveAlliancePage, BadgeOpensThePageAndTheCompleteChestIsClaimed) {
  AllianceRoad f;
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：已处理"}));
  EXPECT_TRUE(f.rig.logged("联盟：激励按钮有宝箱角标，进入活跃激励"));
  EXPECT_TRUE(f.rig.logged("联盟：个人活跃激励宝箱 800/800，点击领取"));
  EXPECT_EQ(f.rig.taps_near({0.5, 0.6}), 1);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(IncentiveAlliancePage, IncompleteChestIsNotTapped) {
  AllianceRoad f(true, "300/800");
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：已处理"}));
  EXPECT_TRUE(f.rig.logged("联盟：个人活跃激励宝箱未满足领取条件（300/800），不点击"));
  EXPECT_EQ(f.rig.taps_near({0.5, 0.6}), 0);
}

TEST(IncentiveAlliancePage, NoBadgeNoTap) {
  AllianceRoad f(false);
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{true, "联盟激励：激励按钮没有宝箱角标，无需领取"}));
  EXPECT_EQ(f.rig.taps_near({0.515, 0.95}), 0);
}

TEST(IncentiveAlliancePage, AlliancePageThatNeverComesBackFails) {
  AllianceRoad f(true, "800/800", false);
  EXPECT_EQ(f.rig.g->claim_alliance_incentive(), (TaskResult{false, "联盟激励：处理后没回到联盟页"}));
}

// The way back from the incentive page: the back key up to four times, the
// alliance page looked for before each and once more after the last.
TEST(IncentiveAlliancePage, TheWayBackTakesTheBackKeyFourTimesAtMost) {
  for (const int layers : {4, 5}) {
    AllianceRoad f(true, "800/800", false);
    std::string from = "inc_page_done";
    for (int i = 1; i < layers; ++i) {
      const std::string next = "layer" + std::to_string(i);
      f.rig.script.screen(next, {{"活跃激励", 0.3, 0.05}});
      f.rig.script.on_key(from, "esc", next);
      from = next;
    }
    f.rig.script.on_key(from, "esc", "alliance");
    const TaskResult want =
        layers == 4 ? TaskResult{true, "联盟激励：已处理"} : TaskResult{false, "联盟激励：处理后没回到联盟页"};
    EXPECT_EQ(f.rig.g->claim_alliance_incentive(), want) << layers;
  }
}

// ---- the incentive page on its own -------------------------------------------------

TEST(IncentivePage, PricedNeighboursBlockASingleClaim) {
  struct Case {
    common::OcrLine price;
    bool tapped;
  };
  // The button at (0.75, 0.5); 0.75 - 0.5 is exactly 0.25.
  const std::vector<Case> cases = {
      {{"购买", 0.6, 0.5}, false},
      {{"100钻石", 0.6, 0.5}, false},
      {{"¥6", 0.6, 0.52}, false},
      {{"￥6", 0.9, 0.48}, false},
      {{"解锁", 0.75, 0.5}, false},
      {{"钻石", 0.51, 0.5}, false},
      {{"钻石", 0.75, 0.46}, false},
      {{"钻石", 0.5, 0.5}, true},
      {{"钻石", 0.75, 0.55}, true},
      {{"钻 石", 0.6, 0.5}, true},
      {{"金币", 0.6, 0.5}, true},
      // Between 0.04 and 0.05 above or below: still beside the button.
      {{"钻石", 0.75, 0.455}, false},
      {{"钻石", 0.75, 0.545}, false},
  };
  for (const auto& c : cases) {
    GuildRig rig;
    const OcrLines page = {{"活跃激励", 0.3, 0.05}, {"领取", 0.75, 0.5}, c.price};
    rig.script.screen("inc", page);
    rig.script.screen("gone", {{"联盟", 0.3, 0.05}});
    rig.script.on_any_tap("inc", "gone");
    rig.script.start("inc");
    EXPECT_EQ(rig.g->_claim_incentive_page(page), std::optional<bool>(c.tapped)) << c.price.text;
    EXPECT_EQ(rig.ch().clicks().size(), c.tapped ? 1u : 0u) << c.price.text;
  }
}

TEST(IncentivePage, ClaimLabelsAndBands) {
  struct Case {
    common::OcrLine button;
    bool tapped;
  };
  const std::vector<Case> cases = {
      {{"领 取", 0.8, 0.5}, true},     {{"可领取", 0.8, 0.5}, true},     {{"已领取", 0.8, 0.5}, false},
      {{"领取奖励", 0.8, 0.5}, false}, {{"领取", 0.8, 0.12}, false},     {{"领取", 0.8, 0.94}, false},
      {{"一键领取", 0.5, 0.1}, false}, {{"一键领取", 0.5, 0.97}, false}, {{"一键领取", 0.5, 0.9}, true},
  };
  for (const auto& c : cases) {
    GuildRig rig;
    const OcrLines page = {{"活跃激励", 0.3, 0.05}, c.button};
    rig.script.screen("inc", page);
    rig.script.screen("gone", {{"联盟", 0.3, 0.05}});
    rig.script.on_any_tap("inc", "gone");
    rig.script.start("inc");
    EXPECT_EQ(rig.g->_claim_incentive_page(page), std::optional<bool>(c.tapped)) << c.button.text << c.button.y;
  }
}

TEST(IncentivePage, OneTapClaimThatStaysIsTappedSixTimes) {
  GuildRig rig;
  const OcrLines page = {{"活跃激励", 0.3, 0.05}, {"一键领取", 0.5, 0.9}, {"领取", 0.8, 0.5}};
  rig.script.screen("inc", page);
  rig.script.start("inc");
  EXPECT_EQ(rig.g->_claim_incentive_page(page), std::optional<bool>(true));
  EXPECT_EQ(rig.taps_near({0.5, 0.9}), 6);
  EXPECT_EQ(rig.taps_near({0.8, 0.5}), 0);
}

// The personal chest comes before a single claim and is tapped once a call,
// with its line, even while it still reads claimable: the later cycles tap
// the single claim.
TEST(IncentivePage, ThePersonalChestIsTappedOnceACallWithItsLine) {
  GuildRig rig;
  const FracPoint chest{0.6, 0.7};
  const FracPoint claim{0.8, 0.3};
  const OcrLines page = {
      {"活跃激励", 0.3, 0.05}, {"个人活跃激励宝箱", chest.x, chest.y}, {"5/5", 0.3, 0.75}, {"领取", claim.x, claim.y}};
  rig.script.screen("inc", page);
  rig.script.start("inc");
  EXPECT_EQ(rig.g->_claim_incentive_page(page), std::optional<bool>(true));
  EXPECT_EQ(rig.taps_near(chest), 1);
  EXPECT_EQ(rig.taps_near(claim), 5);
  ASSERT_FALSE(rig.ch().clicks().empty());
  EXPECT_TRUE(ChoreRig::near(chest).contains(rig.ch().clicks().front()));
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "联盟：个人活跃激励宝箱 5/5，点击领取"), 1);
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "活跃激励：点击可领取按钮"), 5);
}

TEST(IncentivePage, RewardLayerHintIsClosedThenThePageIsLeft) {
  GuildRig rig;
  const OcrLines page = {{"活跃激励", 0.3, 0.05}, {"领取", 0.8, 0.5}};
  rig.script.screen("inc", page);
  rig.script.screen("layer", {{"点击空白处继续领取", 0.5, 0.5}});
  rig.script.screen("gone", {{"联盟", 0.3, 0.05}});
  rig.script.on_tap("inc", ChoreRig::near({0.8, 0.5}), "layer");
  rig.script.on_tap("layer", ChoreRig::near(REWARD_CLOSE), "gone");
  rig.script.start("inc");
  EXPECT_EQ(rig.g->_claim_incentive_page(page), std::optional<bool>(true));
  EXPECT_EQ(rig.taps_near(REWARD_CLOSE), 1);
}

TEST(IncentivePage, StopBeforeACycleGivesNone) {
  GuildRig rig;
  rig.script.screen("inc", {{"活跃激励", 0.3, 0.05}, {"领取", 0.8, 0.5}});
  rig.script.start("inc");
  rig.s->stop();
  EXPECT_EQ(rig.g->_claim_incentive_page({{"活跃激励", 0.3, 0.05}, {"领取", 0.8, 0.5}}), std::nullopt);
  EXPECT_TRUE(rig.ch().clicks().empty());
}

// ---- entering the alliance page -------------------------------------------------

TEST(EnterAlliancePage, HomeAfterTheFirstTapGetsOneMoreTap) {
  GuildRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.screen("home2", autopilot::test::home_rows());
  rig.script.screen("alliance", alliance_rows());
  rig.script.on_tap("home", ChoreRig::near(BTN_ALLIANCE), "home2");
  rig.script.on_tap("home2", ChoreRig::near(BTN_ALLIANCE), "alliance");
  rig.script.start("home");
  const auto [lines, err] = rig.g->_enter_alliance_page("联盟宝箱");
  EXPECT_TRUE(lines);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(rig.logged("联盟宝箱：联盟页未打开，再次点击联盟按钮"));
  EXPECT_EQ(rig.taps_near(BTN_ALLIANCE), 2);
}

TEST(EnterAlliancePage, TheFailureLineNamesTheFirstEightTextsOnly) {
  GuildRig rig;
  OcrLines rows;
  std::vector<std::string> first8;
  for (int i = 1; i <= 12; ++i) {
    rows.push_back({"行" + std::to_string(i), 0.5, 0.15 + 0.06 * i});
    if (i <= 8) first8.push_back("行" + std::to_string(i));
  }
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.screen("popup", rows);
  rig.script.on_tap("home", ChoreRig::near(BTN_ALLIANCE), "popup");
  rig.script.start("home");
  EXPECT_FALSE(rig.g->_enter_alliance_page("联盟宝箱").first);
  EXPECT_TRUE(rig.logged("联盟宝箱：没进入联盟页，当前屏幕 " + autopilot::classify(rows) + "（" +
                         common::join(first8, "、") + "）"))
      << (rig.logs.empty() ? std::string() : rig.logs.back());
}

TEST(EnterAlliancePage, OtherScreenFailsAtOnceKeepingTheFirstSnapshot) {
  GuildRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.screen("popup", {{"活动中心", 0.5, 0.5}, {"前往", 0.5, 0.7}});
  rig.script.on_tap("home", ChoreRig::near(BTN_ALLIANCE), "popup");
  rig.script.start("home");
  const auto [lines, err] = rig.g->_enter_alliance_page("联盟激励");
  EXPECT_FALSE(lines);
  EXPECT_EQ(err, "联盟激励：没进入联盟页");
  EXPECT_EQ(rig.taps_near(BTN_ALLIANCE), 1);
  EXPECT_TRUE(rig.logged("联盟激励：没进入联盟页，当前屏幕 unknown（活动中心、前往）"));
  ASSERT_TRUE(rig.s->result._error_snapshot);
  EXPECT_EQ(rig.s->result._error_snapshot->lines.size(), 2u);
  // A second failure keeps the first scene.
  rig.s->result._error_snapshot->lines.clear();
  static_cast<void>(rig.g->_enter_alliance_page("联盟激励"));
  EXPECT_TRUE(rig.s->result._error_snapshot->lines.empty());
}

}  // namespace
}  // namespace guild_chores::test
