#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bounty_chores/bounty_mixin.h"
#include "bounty_rig.h"
#include "testing/synthetic.h"

namespace bounty_chores {
namespace {

using autopilot::test::ChoreRig;
using common::OcrLines;

// What a recharge-centre screen shows in pixels: its tab bar's dots (x of the
// dot, selected or not), its edge marks and the chests above free labels.
struct Bar {
  std::vector<std::pair<double, bool>> dots;
  std::string edges;  // "L", "R", "RL"
  std::vector<FracPoint> chests;
};

testkit::Painter paint(const Bar& bar) {
  return [bar](common::Frame& f) {
    testkit::fill(f, {0.0, 0.14, 1.0, 1.0}, testkit::Color(90, 40, 20));
    testkit::fill(f, {0.0, 0.07, 1.0, 0.14}, testkit::Color(70, 70, 70));
    const cv::Scalar red(30, 30, 230);
    for (const auto& [x, active] : bar.dots) {
      if (active) testkit::fill(f, {x - 0.24, 0.076, x - 0.03, 0.1}, testkit::Color(250, 250, 250));
      cv::circle(f, {static_cast<int>(x * f.cols), static_cast<int>(0.086 * f.rows)}, 5, red, -1);
    }
    for (char side : bar.edges) {
      const double x = side == 'L' ? 0.04 : 0.96;
      cv::circle(f, {static_cast<int>(x * f.cols), static_cast<int>(0.105 * f.rows)}, 12, red, -1);
    }
    for (const auto& c : bar.chests) {
      const cv::Rect box(static_cast<int>(c.x * f.cols) - 18, static_cast<int>((c.y - 0.06) * f.rows), 36, 40);
      cv::rectangle(f, box, cv::Scalar(30, 140, 240), -1);
      for (int x = box.x + 6; x < box.x + box.width; x += 9)
        cv::rectangle(f, cv::Rect(x, box.y, 2, box.height), cv::Scalar(20, 50, 90), -1);
    }
  };
}

struct ShopRig : test::BountyRig {
  ShopRig() {
    s->on_state = [this](autopilot::RunState st, const std::string& m) {
      states.emplace_back(autopilot::run_state_name(st), m);
    };
    script.screen("home", autopilot::test::home_rows());
    script.start("home");
  }
  // A recharge-centre screen: the page head, its tab labels, then its lines;
  // the back key leads home.
  void shop(const std::string& name, const OcrLines& tabs, const OcrLines& lines, const Bar& bar = {}) {
    OcrLines all = {{"储值中心", 0.5, 0.04}};
    all.insert(all.end(), tabs.begin(), tabs.end());
    all.insert(all.end(), lines.begin(), lines.end());
    script.screen(name, all, paint(bar));
    script.on_key(name, "esc", "home");
  }
  void entry_to(const std::string& name) { script.on_tap("home", near({0.955, 0.055}), name); }
  // A tap on the free label (or the chest above it) moves on.
  void claim(const std::string& from, FracPoint label, const std::string& to) {
    script.on_tap(from, {label.x - 0.02, label.y - 0.045, label.x + 0.02, label.y + 0.01}, to);
  }
  int taps_on_label(FracPoint label) {
    int n = 0;
    for (const auto& c : ch().clicks())
      n += std::abs(c.x - label.x) <= 0.03 && c.y >= label.y - 0.045 && c.y <= label.y + 0.01;
    return n;
  }
};

const OcrLines TABS = {{"每日特惠", 0.2, 0.112}, {"超值礼包", 0.49, 0.112}, {"战地医生", 0.78, 0.112}};

// Three free chests on the selected tab, each gone after its taps.
void three_chests(ShopRig& rig) {
  const std::vector<FracPoint> labels = {{0.25, 0.5}, {0.5, 0.5}, {0.75, 0.5}};
  for (int k = 0; k <= 3; ++k) {
    OcrLines lines = {{"每日特惠", 0.2, 0.18}};
    Bar bar;
    if (k < 3) bar.dots = {{0.31, true}};
    for (int i = k; i < 3; ++i) {
      lines.push_back({"免费", labels[i].x, labels[i].y});
      bar.chests.push_back(labels[i]);
    }
    const std::string name = "d" + std::to_string(k);
    rig.shop(name, TABS, lines, bar);
    if (k < 3) rig.claim(name, labels[k], "d" + std::to_string(k + 1));
  }
  rig.entry_to("d0");
}

TEST(RechargeTask, ThreeConfirmedChests) {
  ShopRig rig;
  three_chests(rig);
  const auto run = rig.b->claim_recharge_gifts();
  EXPECT_EQ(run, (common::TaskResult{true, "储值中心宝箱：已领取 3 个免费宝箱"}));
  EXPECT_EQ(rig.b->_shop_claimed, 3);
  EXPECT_FALSE(run.tally.pending);
  EXPECT_EQ(rig.script.current(), "home");
  EXPECT_TRUE(rig.logged("储值中心：无剩余可领取项，本次领取 3 项"));
  ASSERT_FALSE(rig.states.empty());
  EXPECT_EQ(rig.states.front(), (std::pair<std::string, std::string>{"running", "储值中心 · 领取每日免费宝箱"}));
}

TEST(RechargeTask, NothingLeftToday) {
  ShopRig rig;
  rig.shop("p", TABS, {{"每日特惠", 0.2, 0.18}, {"已领完", 0.5, 0.5}});
  rig.entry_to("p");
  EXPECT_EQ(rig.b->claim_recharge_gifts(), (common::TaskResult{true, "储值中心宝箱：今日免费宝箱已领完"}));
  EXPECT_TRUE(rig.logged("储值中心：未检测到红点与宝箱标志，视为今日已领完"));
  EXPECT_EQ(rig.taps_near({0.955, 0.055}), 1);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
}

// A chest that stays after every tap, with its picture still above the label.
TEST(RechargeTask, AStayingChestAsksForARetry) {
  for (const bool with_claim : {false, true}) {
    ShopRig rig;
    const FracPoint stays{0.5, 0.5};
    const FracPoint goes{0.75, 0.6};
    OcrLines lines = {{"每日特惠", 0.2, 0.18}, {"免费", stays.x, stays.y}};
    rig.shop("p", TABS, with_claim ? OcrLines{lines[0], lines[1], {"免费", goes.x, goes.y}} : lines, {{}, "", {stays}});
    rig.shop("q", TABS, lines, {{}, "", {stays}});
    rig.claim("p", goes, "q");
    rig.entry_to("p");
    const auto r = rig.b->claim_recharge_gifts();
    EXPECT_TRUE(r.tally.pending);
    EXPECT_TRUE(rig.b->_gift_unconfirmed);
    EXPECT_EQ(r, with_claim ? (common::TaskResult{true, "储值中心宝箱：已领取 1 个免费宝箱（仍有未确认项，稍后重试）"})
                            : (common::TaskResult{true, "储值中心宝箱：存在未确认免费宝箱，稍后重试"}));
    // Not taken for nothing left.
    EXPECT_FALSE(rig.logged("储值中心：未检测到红点与宝箱标志，视为今日已领完"));
    EXPECT_EQ(rig.taps_on_label(stays), 3);
  }
}

// A staying label with neither a dot on its tab nor a chest above it is
// taken as claimed already: skipped, and the day's chests count as done.
TEST(RechargeTask, AStayingLabelWithoutChestOrDotCountsAsDone) {
  ShopRig rig;
  rig.shop("p", TABS, {{"每日特惠", 0.2, 0.18}, {"免费", 0.5, 0.5}});
  rig.entry_to("p");
  const auto run = rig.b->claim_recharge_gifts();
  EXPECT_EQ(run, (common::TaskResult{true, "储值中心宝箱：今日免费宝箱已领完"}));
  EXPECT_TRUE(rig.logged("储值中心：未检测到红点与宝箱标志，视为已领完并跳过"));
  EXPECT_FALSE(rig.b->_gift_unconfirmed);
  EXPECT_FALSE(run.tally.pending);
  EXPECT_EQ(rig.taps_on_label({0.5, 0.5}), 3);
}

// A pass that loses the page after a tap fails without a count in its message.
TEST(RechargeTask, AFailedPassSaysThePageWasNotConfirmed) {
  ShopRig rig;
  const FracPoint goes{0.5, 0.5};
  rig.shop("p", TABS, {{"每日特惠", 0.2, 0.18}, {"免费", goes.x, goes.y}}, {{}, "", {goes}});
  rig.script.screen("lost", {{"别的页面", 0.5, 0.5}});
  rig.script.on_key("lost", "esc", "home");
  rig.claim("p", goes, "lost");
  rig.entry_to("p");
  const auto run = rig.b->claim_recharge_gifts();
  EXPECT_EQ(run, (common::TaskResult{false, "储值中心宝箱：页面未确认，请查看日志"}));
  EXPECT_TRUE(rig.b->result._error_snapshot.has_value());
}

TEST(RechargeTask, APageThatNeverOpensIsReportedWithEvidence) {
  ShopRig rig;
  rig.script.screen("other", {{"别的页面", 0.5, 0.5}});
  rig.script.on_key("other", "esc", "home");
  rig.entry_to("other");
  const auto run = rig.b->claim_recharge_gifts();
  EXPECT_EQ(run, (common::TaskResult{false, "储值中心宝箱：页面未确认，请查看日志"}));
  EXPECT_TRUE(rig.b->result._error_snapshot.has_value());
  EXPECT_FALSE(run.tally.pending);
  // Not at home after the entry tap: no second tap.
  EXPECT_EQ(rig.taps_near({0.955, 0.055}), 1);
}

TEST(RechargeTask, ASecondEntryTapWhenStillAtHome) {
  ShopRig rig;
  rig.shop("p", TABS, {{"每日特惠", 0.2, 0.18}});
  rig.script.on_tap("home", ChoreRig::near({0.955, 0.055}), "home2");
  rig.script.screen("home2", autopilot::test::home_rows());
  rig.script.on_tap("home2", ChoreRig::near({0.955, 0.055}), "p");
  EXPECT_TRUE(rig.b->claim_recharge_gifts().ok);
  EXPECT_TRUE(rig.logged("储值中心：首次点击未进入页面，重新点击右上角入口"));
  EXPECT_EQ(rig.taps_near({0.955, 0.055}), 2);
}

TEST(RechargeTask, NoWayHomeStopsLaterScheduling) {
  ShopRig rig;
  rig.script.screen("stuck", {{"别的页面", 0.5, 0.5}});
  rig.entry_to("stuck");
  const auto run = rig.b->claim_recharge_gifts();
  EXPECT_EQ(run, (common::TaskResult{false, "储值中心宝箱：领取后未能安全返回主界面，停止后续调度"}));
  EXPECT_TRUE(rig.b->result._error_snapshot.has_value());
}

TEST(RechargeTask, AStopDuringThePassEndsWithoutGoingHome) {
  ShopRig rig;
  three_chests(rig);
  rig.script.on_enter([&](const std::string& n) {
    if (n == "d1") rig.s->stop();
  });
  EXPECT_EQ(rig.b->claim_recharge_gifts(), (common::TaskResult{false, "储值中心宝箱已停止"}));
  EXPECT_EQ(rig.script.current(), "d1");
  EXPECT_FALSE(rig.b->result._error_snapshot.has_value());
  EXPECT_EQ(rig.taps_on_label({0.5, 0.5}), 0);
}

// From a selected tab without a dot to the one dotted tab; the tab without a
// dot is never tapped.
TEST(RechargeClaim, ADottedTabIsEnteredAndAnUndottedOneNever) {
  ShopRig rig;
  const FracPoint label{0.5, 0.55};
  rig.shop("daily", TABS, {{"每日特惠", 0.2, 0.18}, {"已领完", 0.5, 0.5}}, {{{0.6, false}}, "", {}});
  rig.shop("gift", TABS, {{"超值礼包", 0.2, 0.18}, {"免费", label.x, label.y}}, {{{0.6, true}}, "", {label}});
  rig.shop("gift2", TABS, {{"超值礼包", 0.2, 0.18}});
  rig.script.on_tap("daily", ChoreRig::near({0.49, 0.112}), "gift");
  rig.claim("gift", label, "gift2");
  rig.entry_to("daily");
  EXPECT_TRUE(rig.b->claim_recharge_gifts().ok);
  EXPECT_TRUE(rig.logged("储值中心：点击红点选项卡 超值礼包"));
  EXPECT_EQ(rig.taps_near({0.49, 0.112}), 1);
  EXPECT_EQ(rig.taps_near({0.78, 0.112}, 0.05), 0);
  EXPECT_EQ(rig.taps_near({0.2, 0.112}, 0.05), 0);
  EXPECT_EQ(rig.b->_shop_claimed, 1);
}

// Of two dotted tabs the left one is entered first; a dotted tab already
// checked is never entered again.
TEST(RechargeClaim, TheLeftDottedTabFirstAndAVisitedOneNever) {
  ShopRig rig;
  rig.shop("daily", TABS, {{"每日特惠", 0.2, 0.18}}, {{{0.6, false}, {0.89, false}}, "", {}});
  rig.shop("gift", TABS, {{"超值礼包", 0.2, 0.18}}, {{{0.31, false}, {0.6, true}, {0.89, false}}, "", {}});
  rig.shop("medic", TABS, {{"战地医生", 0.2, 0.18}}, {{{0.31, false}, {0.89, true}}, "", {}});
  for (const char* from : {"daily", "gift", "medic"}) {
    rig.script.on_tap(from, ChoreRig::near({0.49, 0.112}), "gift");
    rig.script.on_tap(from, ChoreRig::near({0.78, 0.112}), "medic");
  }
  rig.entry_to("daily");
  EXPECT_TRUE(rig.b->claim_recharge_gifts().ok);
  const auto first = std::find(rig.logs.begin(), rig.logs.end(), "储值中心：点击红点选项卡 超值礼包");
  const auto second = std::find(rig.logs.begin(), rig.logs.end(), "储值中心：点击红点选项卡 战地医生");
  ASSERT_NE(first, rig.logs.end());
  ASSERT_NE(second, rig.logs.end());
  EXPECT_LT(first, second);
  EXPECT_EQ(rig.taps_near({0.49, 0.112}), 1);
  EXPECT_EQ(rig.taps_near({0.78, 0.112}), 1);
  // The first page's tab keeps its dot but was checked on opening.
  EXPECT_EQ(rig.taps_near({0.2, 0.112}, 0.05), 0);
  // A dotted tab is tapped on its label's height under the dot.
  for (const auto& p : rig.ch().clicks())
    if (std::abs(p.y - 0.112) < 0.02) {
      EXPECT_NEAR(p.y, 0.112, 0.0035);  // the humanised tap's own spread
    }
}

// A dotted tab without a label under it is named by its place, and a page
// without a name is remembered by its tab's place: that tab is not entered
// again from another page.
TEST(RechargeClaim, AnUnnamedDottedTabIsLoggedAndRememberedByItsPlace) {
  ShopRig rig;
  const OcrLines one_tab = {{"每日特惠", 0.2, 0.112}};
  rig.shop("p", one_tab, {{"每日特惠", 0.2, 0.18}}, {{{0.9, false}}, "", {}});
  rig.shop("q", one_tab, {{"已领完", 0.5, 0.5}}, {{{0.6, false}, {0.9, true}}, "", {}});
  rig.shop("r", one_tab, {{"已领完", 0.5, 0.6}}, {{{0.6, true}, {0.9, false}}, "", {}});
  rig.script.on_tap("p", ChoreRig::near({0.79, 0.112}), "q");
  rig.script.on_tap("q", ChoreRig::near({0.49, 0.112}), "r");
  rig.script.on_tap("r", ChoreRig::near({0.79, 0.112}), "q");
  rig.entry_to("p");
  EXPECT_TRUE(rig.b->claim_recharge_gifts().ok);
  EXPECT_TRUE(rig.logged("储值中心：点击红点选项卡 (0.79)"));
  EXPECT_TRUE(rig.logged("储值中心：点击红点选项卡 (0.49)"));
  EXPECT_EQ(rig.taps_near({0.79, 0.112}), 1);
  EXPECT_EQ(rig.taps_near({0.49, 0.112}), 1);
}

// No dot on screen: the right edge mark jumps to the hidden tabs, whose
// selected tab carries a dot and a chest.
TEST(RechargeClaim, HiddenTabsAreReachedByTheEdgeMark) {
  ShopRig rig;
  const FracPoint label{0.4, 0.6};
  const OcrLines far_tabs = {{"冰原征服者", 0.3, 0.112}, {"新手助力", 0.6, 0.112}};
  rig.shop("first", TABS, {{"每日特惠", 0.2, 0.18}}, {{}, "R", {}});
  rig.shop("far", far_tabs, {{"冰原征服者", 0.2, 0.18}, {"免费", label.x, label.y}}, {{{0.41, true}}, "L", {label}});
  rig.shop("far2", far_tabs, {{"冰原征服者", 0.2, 0.18}}, {{}, "L", {}});
  rig.script.on_tap("first", ChoreRig::near({0.96, 0.105}, 0.03), "far");
  // Back to the first page from the far end.
  rig.script.on_tap("far2", ChoreRig::near({0.04, 0.105}, 0.03), "first");
  rig.claim("far", label, "far2");
  rig.entry_to("first");
  EXPECT_TRUE(rig.b->claim_recharge_gifts().ok);
  EXPECT_TRUE(rig.logged("储值中心：当前屏无待领红点，点击右侧感叹号快速跳转"));
  EXPECT_EQ(rig.b->_shop_claimed, 1);
  // The jump back to a page already checked uses the left mark up; then the
  // right one leads on to the far page, also checked: the loop finishes.
  EXPECT_EQ(rig.script.current(), "home");
  EXPECT_EQ(rig.logs_starting("储值中心：当前屏"), 3);
  EXPECT_TRUE(rig.logged("储值中心：无剩余可领取项，本次领取 1 项"));
}

// An edge mark whose jump changes nothing is used up; the loop then ends.
TEST(RechargeClaim, AJumpThatChangesNothingUsesTheMarkUp) {
  ShopRig rig;
  rig.shop("p", TABS, {{"每日特惠", 0.2, 0.18}}, {{}, "RL", {}});
  rig.entry_to("p");
  EXPECT_TRUE(rig.b->claim_recharge_gifts().ok);
  EXPECT_EQ(rig.taps_near({0.96, 0.105}, 0.03), 1);
  EXPECT_EQ(rig.taps_near({0.04, 0.105}, 0.03), 1);
  EXPECT_TRUE(rig.logged("储值中心：无剩余可领取项，本次领取 0 项"));
}

// A priced pack with its own claim word beside a free chest: only the free
// one is tapped, whatever the dot says.
TEST(RechargeClaim, APricedItemNextToAFreeOneIsNeverTapped) {
  ShopRig rig;
  const FracPoint free_label{0.25, 0.5};
  const FracPoint priced{0.7, 0.5};
  const OcrLines price = {{"免费", priced.x, priced.y}, {"￥30", 0.76, 0.52}, {"领取", 0.7, 0.7}, {"购买", 0.75, 0.71}};
  OcrLines with = {{"每日特惠", 0.2, 0.18}, {"免费", free_label.x, free_label.y}};
  with.insert(with.end(), price.begin(), price.end());
  OcrLines without = {{"每日特惠", 0.2, 0.18}};
  without.insert(without.end(), price.begin(), price.end());
  rig.shop("p", TABS, with, {{{0.31, true}}, "", {free_label, priced}});
  rig.shop("q", TABS, without, {{{0.31, true}}, "", {priced}});
  rig.claim("p", free_label, "q");
  rig.entry_to("p");
  EXPECT_TRUE(rig.b->claim_recharge_gifts().ok);
  EXPECT_EQ(rig.b->_shop_claimed, 1);
  EXPECT_EQ(rig.taps_on_label(priced), 0);
  EXPECT_EQ(rig.taps_near({0.7, 0.7}, 0.06), 0);
}

TEST(RechargeClaim, TheFundTabIsNeverClaimedOn) {
  ShopRig rig;
  rig.shop("fund", TABS, {{"曙光基金", 0.3, 0.2}, {"免费", 0.5, 0.5}}, {{{0.31, true}}, "", {{0.5, 0.5}}});
  rig.entry_to("fund");
  EXPECT_TRUE(rig.b->_claim_recharge_gifts());
  EXPECT_TRUE(rig.logged("储值中心：跳过曙光基金，不点击免费栏目"));
  EXPECT_EQ(rig.taps_on_label({0.5, 0.5}), 0);
}

// The cards page reached by a dotted tab is scrolled until two readings agree,
// claiming what each swipe brings up.
TEST(RechargeClaim, TheCardsPageIsScrolledToItsEnd) {
  ShopRig rig;
  const OcrLines tabs = {{"每日特惠", 0.2, 0.112}, {"周卡月卡", 0.49, 0.112}};
  const FracPoint low{0.5, 0.7};
  rig.shop("daily", tabs, {{"每日特惠", 0.2, 0.18}}, {{{0.6, false}}, "", {}});
  rig.shop("cards", tabs, {{"火晶周卡", 0.3, 0.3}, {"已领取", 0.7, 0.35}});
  rig.shop("cards_low", tabs, {{"宠物周卡", 0.3, 0.6}, {"领取", low.x, low.y}});
  rig.shop("cards_end", tabs, {{"宠物周卡", 0.3, 0.6}, {"已领取", low.x, low.y}});
  rig.script.on_tap("daily", ChoreRig::near({0.49, 0.112}), "cards");
  rig.script.on_swipe("cards", "cards_low", true);
  rig.script.on_tap("cards_low", ChoreRig::near(low), "cards_end");
  rig.entry_to("daily");
  EXPECT_TRUE(rig.b->_claim_recharge_gifts());
  EXPECT_EQ(rig.b->_shop_claimed, 1);
  EXPECT_EQ(rig.taps_near(low), 1);
  EXPECT_EQ(rig.swipes(), 3);
}

// A cards list that changes with every swipe is scrolled six times, no more.
TEST(RechargeClaim, TheCardsListIsScrolledAtMostSixTimes) {
  ShopRig rig;
  const OcrLines tabs = {{"每日特惠", 0.2, 0.112}, {"周卡月卡", 0.49, 0.112}};
  rig.shop("daily", tabs, {{"每日特惠", 0.2, 0.18}}, {{{0.6, false}}, "", {}});
  for (int i = 0; i <= 8; ++i) {
    const std::string name = "cards" + std::to_string(i);
    rig.shop(name, tabs, {{"火晶周卡", 0.3, 0.3}, {"第" + std::to_string(i) + "张", 0.3, 0.6}});
    if (i < 8) rig.script.on_swipe(name, "cards" + std::to_string(i + 1), true);
  }
  rig.script.on_tap("daily", ChoreRig::near({0.49, 0.112}), "cards0");
  rig.entry_to("daily");
  EXPECT_TRUE(rig.b->_claim_recharge_gifts());
  EXPECT_EQ(rig.swipes(), 6);
}

// Edge marks that lead to a new page every time are followed ten times.
TEST(RechargeClaim, TenEdgeJumpsAtMost) {
  ShopRig rig;
  for (int i = 0; i <= 12; ++i) {
    const std::string name = "p" + std::to_string(i);
    rig.shop(name, TABS, {{"特惠" + std::to_string(i), 0.2, 0.18}}, {{}, "R", {}});
    if (i < 12) rig.script.on_tap(name, ChoreRig::near({0.96, 0.105}, 0.03), "p" + std::to_string(i + 1));
  }
  rig.entry_to("p0");
  EXPECT_TRUE(rig.b->_claim_recharge_gifts());
  EXPECT_EQ(rig.taps_near({0.96, 0.105}, 0.03), 10);
  EXPECT_EQ(rig.script.current(), "home");
  EXPECT_TRUE(rig.logged("储值中心：无剩余可领取项，本次领取 0 项"));
}

// With a dot on the cards tab, the bar is looked at before every swipe: once
// the dot is gone nothing is left below and the list is not scrolled.
TEST(RechargeClaim, TheCardsTabsDotDecidesTheScroll) {
  for (const bool dot_stays : {false, true}) {
    ShopRig rig;
    const OcrLines tabs = {{"每日特惠", 0.2, 0.112}, {"周卡月卡", 0.49, 0.112}};
    const FracPoint label{0.5, 0.5};
    rig.shop("daily", tabs, {{"每日特惠", 0.2, 0.18}}, {{{0.6, false}}, "", {}});
    rig.shop("cards", tabs, {{"火晶周卡", 0.3, 0.3}, {"领取", label.x, label.y}}, {{{0.6, true}}, "", {}});
    rig.shop("cards_done", tabs, {{"火晶周卡", 0.3, 0.3}, {"已领取", label.x, label.y}},
             {dot_stays ? std::vector<std::pair<double, bool>>{{0.6, true}} : std::vector<std::pair<double, bool>>{},
              "",
              {}});
    rig.script.on_tap("daily", ChoreRig::near({0.49, 0.112}), "cards");
    rig.claim("cards", label, "cards_done");
    rig.entry_to("daily");
    EXPECT_TRUE(rig.b->_claim_recharge_gifts());
    EXPECT_EQ(rig.b->_shop_claimed, 1);
    // The scroll compares with the reading from before the claim, so a list
    // that does not move ends it on the second swipe.
    EXPECT_EQ(rig.swipes(), dot_stays ? 2 : 0);
  }
}

// Opened straight on the cards page with no dot: only what shows is claimed.
TEST(RechargeClaim, TheCardsPageFoundOnOpeningIsNotScrolled) {
  ShopRig rig;
  const OcrLines tabs = {{"周卡月卡", 0.2, 0.112}};
  rig.shop("cards", tabs, {{"火晶周卡", 0.3, 0.3}});
  rig.script.on_swipe("cards", "cards", true);
  rig.entry_to("cards");
  EXPECT_TRUE(rig.b->_claim_recharge_gifts());
  EXPECT_EQ(rig.swipes(), 0);
}

// A page whose dot never goes away and keeps offering a new item: the rounds
// stay bounded and the loop goes home.
TEST(RechargeClaim, TheRoundsAreBounded) {
  ShopRig rig;
  for (int k = 0; k < 30; ++k) {
    const std::string name = "t" + std::to_string(k);
    const OcrLines tabs = {{"页" + std::to_string(k), 0.2, 0.112}, {"下" + std::to_string(k), 0.49, 0.112}};
    rig.shop(name, tabs, {{"标题" + std::to_string(k), 0.2, 0.18}}, {{{0.6, false}}, "", {}});
    rig.script.on_tap(name, ChoreRig::near({0.49, 0.112}), "t" + std::to_string(k + 1));
  }
  rig.shop("t30", {}, {});
  rig.entry_to("t0");
  EXPECT_TRUE(rig.b->_claim_recharge_gifts());
  EXPECT_TRUE(rig.logged("储值中心：达到本轮检查上限，安全返回"));
  // The entry, then one tab tap in each of the 24 rounds.
  EXPECT_EQ(rig.ch().clicks().size(), 1u + 24u);
  EXPECT_EQ(rig.script.current(), "home");
}

// A target that stays after its taps on the cards page (no chest test
// there) is left unconfirmed while the selected tab still shows its red dot;
// a dot on another tab alone is no reason, and the target counts as done.
TEST(RechargeClaim, AStayingTargetUnderTheSelectedTabsDotIsUnconfirmed) {
  for (const bool selected : {true, false}) {
    ShopRig rig;
    rig.shop("cards", TABS, {{"免费", 0.5, 0.5}}, {{{0.3, selected}}, "", {}});
    rig.script.start("cards");
    EXPECT_TRUE(rig.b->_gift_claim_visible("shop", true)) << selected;
    EXPECT_EQ(rig.taps_near({0.5, 0.5}), 1) << selected;
    EXPECT_EQ(rig.b->_gift_unconfirmed, selected);
    EXPECT_EQ(rig.logged("储值中心：未检测到红点与宝箱标志，视为已领完并跳过"), !selected);
    EXPECT_EQ(rig.b->_shop_claimed, 0) << selected;
  }
}

// The selected tab's dot is never tapped, also when the tab has no label to
// name it by.
TEST(RechargeClaim, TheSelectedTabsDotIsNeverTapped) {
  ShopRig rig;
  rig.shop("p", {{"每日特惠", 0.2, 0.112}}, {{"限时礼包", 0.2, 0.18}}, {{{0.8, true}}, "", {}});
  rig.entry_to("p");
  EXPECT_TRUE(rig.b->_claim_recharge_gifts());
  EXPECT_EQ(rig.taps_near({0.69, 0.112}, 0.03), 0);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
}

TEST(RechargeClaim, NoHomeAtTheStartTapsNothing) {
  ShopRig rig;
  rig.script.screen("stuck", {{"别的页面", 0.5, 0.5}});
  rig.script.start("stuck");
  EXPECT_FALSE(rig.b->_claim_recharge_gifts());
  EXPECT_TRUE(rig.ch().clicks().empty());
}

}  // namespace
}  // namespace bounty_chores
