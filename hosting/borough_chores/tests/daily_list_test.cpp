#include <gtest/gtest.h>

#include "borough_rig.h"

namespace borough_chores::test {
namespace {

using autopilot::test::Card;
using autopilot::test::daily_page;
using autopilot::test::FULL_MARKS;

const FracPoint TASKS{0.075, 0.82};

OcrLines cards(const std::vector<Card>& c) { return daily_page("100", FULL_MARKS, c, false); }

struct DailyFlow {
  BoroughRig rig;
  explicit DailyFlow(const std::string& opens_on = "daily0") {
    rig.home_by_esc({"daily0", "daily1", "chapter"});
    rig.script.on_tap("home", ChoreRig::near(TASKS), opens_on);
    rig.script.screen("daily0", cards({{"采集资源(1/3)", "前往", 0.45}, {"招募英雄(0/1)", "前往", 0.6}}));
    rig.script.screen("daily1", cards({{"竞技场挑战(0/5)", "前往", 0.5}}));
    rig.script.on_swipe("daily0", "daily1", true);
    rig.script.start("home");
  }
  int swipes() {
    int n = 0;
    for (const auto& e : rig.ch().events())
      if (e.kind == testkit::InputEvent::Kind::Swipe) ++n;
    return n;
  }
};

TEST(DailyList, OpensOnTheDailyTabAndFindsACardDownTheList) {
  DailyFlow f;
  const auto page = f.rig.b->_open_daily_page();
  ASSERT_TRUE(page.lines) << page.error;
  EXPECT_EQ(page.error, "");
  const auto task = f.rig.b->_find_daily_task(*page.lines, "竞技场");
  ASSERT_TRUE(task);
  EXPECT_EQ(task->state, "未完成");
  ASSERT_TRUE(task->at);
  EXPECT_EQ(f.swipes(), 1);
}

// The one-tap claim in its band is taken first, its reward closed, and the
// page read afresh is the one searched; a claim word outside the band is left.
TEST(DailyList, TheOneTapClaimComesFirst) {
  for (const double y : {0.85, 0.7}) {
    DailyFlow f;
    OcrLines page = cards({{"采集资源(1/3)", "前往", 0.45}});
    page.push_back({"一键领取", 0.5, y});
    f.rig.script.screen("claimable", page);
    f.rig.script.on_tap("claimable", ChoreRig::near({0.5, y}), "reward");
    f.rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}});
    f.rig.script.on_any_tap("reward", "daily1");
    f.rig.script.on_swipe("claimable", "daily1", true);
    f.rig.script.start("claimable");
    const auto task = f.rig.b->_find_daily_task(page, "竞技场");
    ASSERT_TRUE(task) << y;
    const bool claimed = y == 0.85;
    EXPECT_EQ(f.rig.taps_near({0.5, y}), claimed ? 1 : 0) << y;
    EXPECT_EQ(f.rig.logged("每日任务：先一键领取"), claimed) << y;
    // The fresh page after the claim needs no swipe.
    EXPECT_EQ(f.swipes(), claimed ? 0 : 1) << y;
  }
}

TEST(DailyList, AListThatDoesNotMoveEndsTheSearch) {
  DailyFlow f;
  f.rig.script.screen("daily1", cards({{"采集资源(1/3)", "前往", 0.45}, {"招募英雄(0/1)", "前往", 0.6}}));
  const auto page = f.rig.b->_open_daily_page();
  ASSERT_TRUE(page.lines);
  EXPECT_FALSE(f.rig.b->_find_daily_task(*page.lines, "竞技场"));
  EXPECT_EQ(f.swipes(), 1);
}

// A list that moves on every swipe is read to its 13th page (12 swipes):
// a card there is found, one on the page after it never is.
TEST(DailyList, TheSearchReadsThirteenPagesAtMost) {
  for (const int at : {12, 13}) {
    BoroughRig rig;
    for (int i = 0; i <= 14; ++i) {
      const std::string name = "p" + std::to_string(i);
      std::vector<Card> page = {{"训练士兵" + std::to_string(i) + "(0/1)", "前往", 0.45}};
      if (i == at) page.push_back({"竞技场挑战(0/5)", "前往", 0.6});
      rig.script.screen(name, cards(page));
      rig.script.on_swipe(name, "p" + std::to_string(i + 1), true);
    }
    rig.script.start("p0");
    const auto first = rig.b->ocr();
    ASSERT_TRUE(first);
    const auto task = rig.b->_find_daily_task(*first, "竞技场");
    EXPECT_EQ(task.has_value(), at == 12) << at;
    int swipes = 0;
    for (const auto& e : rig.ch().events()) swipes += e.kind == testkit::InputEvent::Kind::Swipe;
    EXPECT_EQ(swipes, 12) << at;
  }
}

TEST(DailyList, TheChapterTabIsLeftByItsOneLabel) {
  DailyFlow f("chapter");
  f.rig.script.screen("chapter", {{"章节任务", 0.5, 0.05}, {"每日 任务", 0.5, 0.9}});
  f.rig.script.on_tap("chapter", ChoreRig::near({0.5, 0.9}), "daily0");
  EXPECT_TRUE(f.rig.b->_open_daily_page().lines);
  EXPECT_EQ(f.rig.taps_near({0.5, 0.9}), 1);
  // Two labels: no guess.
  DailyFlow g("chapter");
  g.rig.script.screen("chapter", {{"章节任务", 0.5, 0.05}, {"每日任务", 0.3, 0.9}, {"每日任务", 0.7, 0.9}});
  const int before = g.rig.script.grabs_of("chapter");
  const auto page = g.rig.b->_open_daily_page();
  EXPECT_FALSE(page.lines);
  EXPECT_EQ(page.error, "未唯一识别底部每日任务页签");
  // The opening reading, then a wait and a fresh reading after each of the
  // three misses; no tab is tapped at a fixed point.
  EXPECT_EQ(g.rig.script.grabs_of("chapter") - before, 4);
  EXPECT_EQ(g.rig.taps_near({0.3, 0.9}) + g.rig.taps_near({0.7, 0.9}), 0);
}

TEST(DailyList, AStopWhileTheTabIsLookedForIsAStop) {
  DailyFlow f("chapter");
  // Stopped while the task screen's first picture is taken: the tab search
  // meets the stop in its first wait.
  f.rig.script.screen("chapter", {{"章节任务", 0.5, 0.05}}, [&](common::Frame&) { f.rig.s->stop(); });
  const auto page = f.rig.b->_open_daily_page();
  EXPECT_FALSE(page.lines);
  EXPECT_EQ(page.error, "已停止");
}

TEST(DailyList, NoTaskScreenIsNamed) {
  BoroughRig rig;
  rig.home_by_esc({});
  rig.script.start("home");
  EXPECT_EQ(rig.b->_open_daily_page().error, "没打开任务界面");
}

}  // namespace
}  // namespace borough_chores::test
