#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bounty_chores/bounty_mixin.h"
#include "bounty_rig.h"
#include "testing/synthetic.h"

namespace bounty_chores {
namespace {

using autopilot::test::ChoreRig;
using common::OcrLines;

using ClaimRig = test::BountyRig;
using M = BountyChoresMixin;

TEST(GiftClaimVisible, ACommanderTargetGoneAfterOneTap) {
  ClaimRig rig;
  const OcrLines base = {{"统帅", 0.5, 0.04}, {"特权", 0.3, 0.3}};
  OcrLines with = base;
  with.push_back({"领取", 0.8, 0.64});
  rig.script.screen("page", with);
  rig.script.screen("done", base);
  rig.script.on_tap("page", ChoreRig::near({0.8, 0.64}), "done");
  rig.script.start("page");
  EXPECT_TRUE(rig.b->_gift_claim_visible("commander"));
  EXPECT_EQ(rig.taps_near({0.8, 0.64}), 1);
  EXPECT_EQ(rig.b->_shop_claimed, 1);
  EXPECT_TRUE(rig.logged("每日礼包：commander 免费领取 (0.800, 0.640)"));
}

// Nine free gifts on a card page and a priced pack beside its own claim
// word: all nine are claimed, the priced one is never tapped.
TEST(GiftClaimVisible, NineFreeItemsAndAPricedNeighbour) {
  ClaimRig rig;
  std::vector<FracPoint> items;
  for (int i = 0; i < 9; ++i) items.push_back({0.2 + 0.3 * (i % 3), 0.2 + 0.17 * (i / 3)});
  const FracPoint priced{0.5, 0.88};
  for (int k = 0; k <= 9; ++k) {
    OcrLines rows = {{"储值中心", 0.5, 0.04}, {"领取", priced.x, priced.y}, {"￥30", 0.62, 0.9}};
    for (int i = k; i < 9; ++i) rows.push_back({"领取", items[i].x, items[i].y});
    rig.script.screen("p" + std::to_string(k), rows);
    if (k < 9) rig.script.on_tap("p" + std::to_string(k), ChoreRig::near(items[k]), "p" + std::to_string(k + 1));
  }
  rig.script.start("p0");
  EXPECT_TRUE(rig.b->_gift_claim_visible("shop", true));
  EXPECT_EQ(rig.b->_shop_claimed, 9);
  EXPECT_EQ(rig.script.current(), "p9");
  EXPECT_EQ(rig.taps_near(priced, 0.05), 0);
  EXPECT_FALSE(rig.b->_gift_unconfirmed);
}

// Each round claims one item: a page that takes all ten rounds ends with
// false, even with nothing left; one round fewer leaves a round to see it done.
TEST(GiftClaimVisible, TenRoundsUsedUpAreNoSuccess) {
  for (const int n : {M::GIFT_CLAIM_ROUNDS - 1, M::GIFT_CLAIM_ROUNDS}) {
    ClaimRig rig;
    std::vector<FracPoint> items;
    for (int i = 0; i < n; ++i) items.push_back({0.15 + 0.1 * (i % 7), 0.2 + 0.12 * (i / 7)});
    for (int k = 0; k <= n; ++k) {
      OcrLines rows = {{"储值中心", 0.5, 0.04}};
      for (int i = k; i < n; ++i) rows.push_back({"领取", items[i].x, items[i].y});
      rig.script.screen("p" + std::to_string(k), rows);
      if (k < n) rig.script.on_tap("p" + std::to_string(k), ChoreRig::near(items[k]), "p" + std::to_string(k + 1));
    }
    rig.script.start("p0");
    EXPECT_EQ(rig.b->_gift_claim_visible("shop", true), n < M::GIFT_CLAIM_ROUNDS) << n;
    EXPECT_EQ(rig.b->_shop_claimed, n) << n;
    EXPECT_EQ(rig.ch().clicks().size(), static_cast<std::size_t>(n)) << n;
  }
}

TEST(GiftClaimVisible, AStayingCalendarTargetStopsTheCall) {
  ClaimRig rig;
  rig.script.screen("cal", {{"签到", 0.5, 0.1}, {"可领取", 0.5, 0.5}});
  rig.script.start("cal");
  EXPECT_FALSE(rig.b->_gift_claim_visible("calendar"));
  EXPECT_EQ(rig.taps_near({0.5, 0.5}), 1);
  EXPECT_EQ(rig.logs_starting("每日礼包：领取状态仍未变化，跳过该目标并继续检查；当前识别："), 1);
  EXPECT_EQ(rig.b->_shop_claimed, 0);
}

TEST(GiftClaimVisible, AStayingShopTargetIsSkippedAndNotTakenForClaimed) {
  ClaimRig rig;
  // The chest picture stays above the first label: it may be left unclaimed.
  const testkit::Painter chest = [](common::Frame& f) {
    testkit::fill(f, {0.25, 0.1, 0.35, 0.165}, testkit::Color(30, 140, 240));
    for (double x = 0.26; x < 0.35; x += 0.02) testkit::fill(f, {x, 0.1, x + 0.005, 0.165}, testkit::Color(20, 50, 90));
  };
  rig.script.screen("shop", {{"储值中心", 0.5, 0.04}, {"免费", 0.3, 0.17}, {"免费", 0.31, 0.18}, {"免费", 0.7, 0.6}},
                    chest);
  rig.script.screen("shop2", {{"储值中心", 0.5, 0.04}, {"免费", 0.3, 0.17}, {"免费", 0.31, 0.18}}, chest);
  rig.script.on_tap("shop", ChoreRig::near({0.7, 0.6}, 0.04), "shop2");
  rig.script.start("shop");
  EXPECT_TRUE(rig.b->_gift_claim_visible("shop"));
  // The raised attempts never go above 0.16; the target beside the skipped one
  // is never tapped.
  const auto clicks = rig.ch().clicks();
  ASSERT_GE(clicks.size(), 3u);
  EXPECT_NEAR(clicks[0].y, 0.16, 0.004);
  EXPECT_NEAR(clicks[1].y, 0.16, 0.004);
  EXPECT_NEAR(clicks[2].y, 0.17, 0.004);
  EXPECT_EQ(rig.taps_near({0.31, 0.18}, 0.005), 0);
  EXPECT_TRUE(rig.b->_gift_unconfirmed);
  EXPECT_FALSE(rig.logged("储值中心：未检测到红点与宝箱标志，视为已领完并跳过"));
  EXPECT_EQ(rig.b->_shop_claimed, 1);
}

// A recharge-centre label is tapped on the chest picture above it twice, then
// on the label itself; the third tap takes it.
TEST(GiftClaimVisible, AShopTargetIsTappedOnItsChestTwiceThenOnItsLabel) {
  ClaimRig rig;
  rig.script.screen("shop", {{"储值中心", 0.5, 0.04}, {"免费", 0.5, 0.5}});
  rig.script.screen("done", {{"储值中心", 0.5, 0.04}});
  rig.script.on_tap("shop", ChoreRig::near({0.5, 0.5}, 0.006), "done");
  rig.script.start("shop");
  EXPECT_TRUE(rig.b->_gift_claim_visible("shop"));
  EXPECT_EQ(rig.clicks(), 3);
  EXPECT_EQ(rig.logs_starting("每日礼包：shop 免费领取 "), 3);
  EXPECT_TRUE(rig.logged("每日礼包：shop 免费领取 (0.500, 0.468)"));
  EXPECT_TRUE(rig.logged("每日礼包：shop 免费领取 (0.500, 0.478)"));
  EXPECT_TRUE(rig.logged("每日礼包：shop 免费领取 (0.500, 0.500)"));
  EXPECT_EQ(rig.b->_shop_claimed, 1);
  EXPECT_FALSE(rig.b->_gift_unconfirmed);

  // On the cards page the label alone is tapped.
  ClaimRig cards;
  cards.script.screen("shop", {{"储值中心", 0.5, 0.04}, {"领取", 0.5, 0.5}});
  cards.script.screen("done", {{"储值中心", 0.5, 0.04}});
  cards.script.on_tap("shop", ChoreRig::near({0.5, 0.5}, 0.006), "done");
  cards.script.start("shop");
  EXPECT_TRUE(cards.b->_gift_claim_visible("shop", true));
  EXPECT_EQ(cards.clicks(), 1);
  EXPECT_TRUE(cards.logged("每日礼包：shop 免费领取 (0.500, 0.500)"));
}

// A claim that shows only a while after its tap is taken at the re-check
// 1.5 s later; one that never shows ends the call at that re-check.
TEST(GiftClaimVisible, ATargetGoneOnlyAtTheLateRecheckIsClaimed) {
  ClaimRig rig;
  const OcrLines page = {{"统帅", 0.5, 0.04}, {"特权", 0.3, 0.3}};
  OcrLines with = page;
  with.push_back({"领取", 0.8, 0.64});
  rig.script.screen("page", with);
  rig.script.screen("pending", with);
  rig.script.screen("done", page);
  rig.script.on_tap("page", ChoreRig::near({0.8, 0.64}), "pending");
  // Exact waits: the claim shows just before the first reading after the
  // 1.5 s wait, and after every reading before that wait.
  autopilot::SessionCore::UrgentScope exact(*rig.s);
  rig.script.after("pending", 3.35, "done");
  rig.script.start("page");
  EXPECT_TRUE(rig.b->_gift_claim_visible("commander"));
  EXPECT_EQ(rig.clicks(), 1);
  EXPECT_EQ(rig.b->_shop_claimed, 1);
  EXPECT_EQ(rig.logs_starting("每日礼包：领取状态仍未变化"), 0);
}

// A staying target is skipped with what lies within 0.035 across and 0.025
// down of it; a label farther off, even exactly 0.035 across (0.165 - 0.13 is
// 0.035 in double precision too), is a target of its own.
TEST(GiftClaimVisible, OnlyTargetsCloseToASkippedOneAreLeftOut) {
  ClaimRig rig;
  const FracPoint stays{0.13, 0.5};
  const FracPoint close{0.13, 0.52};
  const FracPoint apart{0.165, 0.5};
  ASSERT_EQ(apart.x - stays.x, 0.035);
  const OcrLines head = {{"储值中心", 0.5, 0.04}};
  OcrLines all = head;
  for (const auto& p : {stays, close, apart}) all.push_back({"免费", p.x, p.y});
  OcrLines after = head;
  for (const auto& p : {stays, close}) after.push_back({"免费", p.x, p.y});
  rig.script.screen("shop", all);
  rig.script.screen("shop2", after);
  rig.script.on_tap("shop", ChoreRig::near(apart, 0.004), "shop2");
  rig.script.start("shop");
  EXPECT_TRUE(rig.b->_gift_claim_visible("shop", true));
  EXPECT_EQ(rig.taps_near(apart, 0.004), 1);
  EXPECT_EQ(rig.taps_near(close, 0.004), 0);
  EXPECT_EQ(rig.b->_shop_claimed, 1);
  // No red dot, and no chest test on the cards page: taken as claimed.
  EXPECT_FALSE(rig.b->_gift_unconfirmed);
  EXPECT_TRUE(rig.logged("储值中心：未检测到红点与宝箱标志，视为已领完并跳过"));
}

// The two scrolling speeds of the gift and event pages, each with its pause.
TEST(GiftSwipes, SlowAndFastEachWithItsStepsAndPause) {
  ClaimRig rig;
  rig.script.screen("page", {{"统帅", 0.5, 0.04}});
  rig.script.start("page");
  // Exact timing, and the swipe handed on as asked.
  autopilot::SessionCore::UrgentScope exact(*rig.s);
  struct Case {
    bool slow;
    double duration;
    int steps;
    double pause;
  };
  for (const auto& c : {Case{true, 1.0, 24, 0.9}, Case{false, 0.68, 16, 0.55}}) {
    rig.ch().clear_events();
    const double start = rig.clock->monotonic();
    const bool ok = c.slow ? rig.b->_gift_slow_swipe({0.5, 0.55}, {0.5, 0.88})
                           : rig.b->_gift_fast_swipe({0.52, 0.78}, {0.52, 0.38});
    EXPECT_TRUE(ok);
    const auto events = rig.ch().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, testkit::InputEvent::Kind::Swipe);
    EXPECT_DOUBLE_EQ(events[0].duration, c.duration) << c.slow;
    EXPECT_EQ(events[0].steps, c.steps) << c.slow;
    // Waits run in steps of 0.05 s and may end one step late.
    EXPECT_GE(rig.clock->monotonic() - start, c.pause - 1e-6) << c.slow;
    EXPECT_LE(rig.clock->monotonic() - start, c.pause + 0.05 + 1e-6) << c.slow;
  }
}

TEST(GiftClaimVisible, NoPageOrAStopTapsNothing) {
  ClaimRig rig;
  rig.script.screen("other", {{"别的", 0.5, 0.5}});
  rig.script.start("other");
  rig.s->stop();
  EXPECT_FALSE(rig.b->_gift_claim_visible("commander"));
  EXPECT_TRUE(rig.ch().clicks().empty());
}

}  // namespace
}  // namespace bounty_chores

namespace bounty_chores {
namespace {

// Home with the commander entry in its top bar; the commander page with
// `free` claim words in its window; the calendar with one sign-in reward.
struct CommanderFlow {
  ClaimRig rig;
  explicit CommanderFlow(int free = 3, OcrLines entries = {{"统帅", 0.7, 0.04}}) {
    OcrLines home = autopilot::test::home_rows();
    home.insert(home.end(), entries.begin(), entries.end());
    rig.script.screen("home", home);
    const OcrLines page = {{"统帅", 0.5, 0.04}, {"特权", 0.3, 0.3}};
    for (int k = 0; k <= free; ++k) {
      OcrLines rows = page;
      for (int i = k; i < free; ++i) rows.push_back({"领取", 0.7 + 0.07 * i, 0.64});
      const std::string name = "cmd" + std::to_string(k);
      rig.script.screen(name, rows);
      rig.script.on_key(name, "esc", "home");
      if (k < free) rig.script.on_tap(name, ChoreRig::near({0.7 + 0.07 * k, 0.64}), "cmd" + std::to_string(k + 1));
      rig.script.on_tap(name, ChoreRig::near({0.88, 0.215}), "cal");
    }
    rig.script.on_tap("home", ChoreRig::near({0.7, 0.04}), "cmd0");
    rig.script.screen("cal", {{"签到", 0.5, 0.15}, {"可领取", 0.5, 0.5}});
    rig.script.screen("cal_done", {{"签到", 0.5, 0.15}});
    rig.script.on_tap("cal", ChoreRig::near({0.5, 0.5}), "cal_done");
    rig.script.on_key("cal", "esc", "home");
    rig.script.on_key("cal_done", "esc", "home");
    rig.script.start("home");
  }
};

TEST(CommanderGifts, ClaimsThePageAndTheCalendar) {
  CommanderFlow f;
  const auto run = f.rig.b->claim_daily_gifts();
  EXPECT_EQ(run, (common::TaskResult{true, "统帅礼包：已检查"}));
  EXPECT_EQ(run.tally.claimed, 4);
  EXPECT_FALSE(run.tally.unsafe);
  EXPECT_FALSE(f.rig.b->_gift_unconfirmed);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(CommanderGifts, TwoEntriesOrOneOnTheBoundAreNoEntry) {
  for (const OcrLines& entries : {OcrLines{{"统帅", 0.6, 0.04}, {"统帅", 0.75, 0.04}}, OcrLines{{"统帅", 0.54, 0.04}},
                                  OcrLines{{"统帅", 0.7, 0.09}}}) {
    CommanderFlow f(3, entries);
    EXPECT_EQ(f.rig.b->claim_daily_gifts(), (common::TaskResult{false, "统帅礼包：页面未确认，请查看日志"}));
    EXPECT_TRUE(f.rig.ch().clicks().empty());
    EXPECT_TRUE(f.rig.logged("统帅礼包：未全部确认完成"));
  }
}

TEST(CommanderGifts, AnUnrecognisedCalendarIsSkipped) {
  CommanderFlow f(1);
  f.rig.script.screen("cal", {{"别的页面", 0.5, 0.5}});
  const auto run = f.rig.b->claim_daily_gifts();
  EXPECT_EQ(run, (common::TaskResult{false, "统帅礼包：页面未确认，请查看日志"}));
  EXPECT_TRUE(f.rig.logged("统帅日历：未确认展开页，保守跳过，后续补充截图"));
  EXPECT_EQ(run.tally.claimed, 1);
}

// Home not confirmed at the end pauses the account, whether or not the run
// got as far as the commander page.
TEST(CommanderGifts, EveryRunThatCannotConfirmHomeAtItsEndIsUnsafe) {
  {
    CommanderFlow f;
    f.rig.script.screen("lost", {{"乱码", 0.5, 0.5}});
    f.rig.script.start("lost");
    const auto run = f.rig.b->claim_daily_gifts();
    EXPECT_EQ(run, (common::TaskResult{false, "统帅礼包：领取后未能安全返回主界面，停止后续调度"}));
    EXPECT_TRUE(run.tally.unsafe);
    EXPECT_TRUE(f.rig.ch().clicks().empty());
    EXPECT_TRUE(f.rig.logged("统帅礼包：未全部确认完成"));
  }
  {
    CommanderFlow f;
    // The entry leads to a screen with no way back.
    f.rig.script.screen("lost", {{"乱码", 0.5, 0.5}});
    f.rig.script.on_enter([&](const std::string& n) {
      if (n == "cmd0") f.rig.script.go("lost");
    });
    const auto run = f.rig.b->claim_daily_gifts();
    EXPECT_EQ(run, (common::TaskResult{false, "统帅礼包：领取后未能安全返回主界面，停止后续调度"}));
    EXPECT_TRUE(run.tally.unsafe);
  }
}

TEST(CommanderGifts, AStopReportsStoppedWithoutGoingHome) {
  CommanderFlow f;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "cmd1") f.rig.s->stop();
  });
  const auto run = f.rig.b->claim_daily_gifts();
  EXPECT_EQ(run, (common::TaskResult{false, "统帅礼包已停止"}));
  EXPECT_EQ(run.tally.claimed, 0);
}

}  // namespace
}  // namespace bounty_chores
