#include <gtest/gtest.h>

#include "autopilot/chores_daily.h"
#include "chores_rig.h"

namespace autopilot::test {
namespace {

const FracPoint ENTRY = board_point(diurnal_board::BTN_SCROLL_HOME);
const FracPoint CLAIM{0.5, 0.85};

const Card HUNT{"击败野怪(3/5)", "前往", 0.45};
const Card GATHER{"采集资源(2/5)", "前往", 0.62};
const Card TRAIN{"训练士兵(1/3)", "前往", 0.55};
const Card GIFT{"赠送礼物(1/1)", "领取", 0.72};

// The daily list as screens d0, d1, ... that each upward swipe moves through;
// the back key leaves every one of them for home.
struct ScanFlow {
  ChoreRig rig;
  std::vector<std::string> names;
  explicit ScanFlow(const std::vector<common::OcrLines>& screens, bool esc_home = true) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
      names.push_back("d" + std::to_string(i));
      rig.script.screen(names.back(), screens[i]);
      if (i > 0) rig.script.on_swipe(names[i - 1], names[i], true);
    }
    rig.home_by_esc(esc_home ? names : std::vector<std::string>{});
    rig.script.on_tap("home", ChoreRig::near(ENTRY), "d0");
    rig.script.start("home");
  }
  int swipes() const {
    int n = 0;
    for (const auto& e : rig.script.channel()->events()) n += e.kind == testkit::InputEvent::Kind::Swipe;
    return n;
  }
  nlohmann::json final_report() const { return rig.progress.back(); }
};

common::OcrLines list_screen(const std::vector<Card>& cards) { return daily_page("", {}, cards, false, ""); }

TEST(ReadDaily, ReadsEveryScreenOnceAndEndsAfterTwoScreensWithoutNews) {
  ScanFlow f({daily_page("325", FULL_MARKS, {HUNT, GATHER}, false), list_screen({{GATHER.title, "前往", 0.4}, TRAIN}),
              list_screen({TRAIN}), list_screen({TRAIN}), list_screen({GIFT})});
  auto& rig = f.rig;
  EXPECT_EQ(rig.s->read_daily(true, true), (common::TaskResult{true, "每日任务共 3 项"}));
  // The card read on two screens is listed once.
  ASSERT_EQ(rig.tasks.size(), 4u);
  const auto& items = rig.tasks.back();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["name"], HUNT.title);
  EXPECT_EQ(items[1]["name"], GATHER.title);
  EXPECT_EQ(items[2]["name"], TRAIN.title);
  EXPECT_EQ(items[2]["cur"], 1);
  EXPECT_EQ(items[2]["total"], 3);
  EXPECT_EQ(items[2]["state"], "未完成");
  EXPECT_TRUE(rig.logged("每日任务第 1 屏: 新增 2 项 (累计 2)"));
  EXPECT_TRUE(rig.logged("每日任务第 2 屏: 新增 1 项 (累计 3)"));
  EXPECT_TRUE(rig.logged("每日任务第 4 屏: 新增 0 项 (累计 3)"));
  EXPECT_EQ(f.swipes(), 3);
  EXPECT_EQ(rig.states.front(), (std::pair<std::string, std::string>{"running", "第 2 屏 · 慢慢下拉中…"}));
  // Precise drags, not the humanised curve.
  for (const auto& e : rig.ch().events()) {
    if (e.kind != testkit::InputEvent::Kind::Swipe) continue;
    EXPECT_EQ(e.point, (FracPoint{0.5, 0.72}));
    EXPECT_EQ(e.to, (FracPoint{0.5, 0.42}));
    EXPECT_EQ(e.steps, 30);
  }
  // Nothing to claim anywhere and the day full: done until the reset.
  const auto last = f.final_report();
  EXPECT_EQ(last["claimable"], false);
  EXPECT_EQ(last["daily_badge"], false);
  EXPECT_DOUBLE_EQ(last["daily_done_until"].get<double>(), common::now() + 18000);
  EXPECT_EQ(rig.s->result.daily_done_until, last["daily_done_until"].get<double>());
  EXPECT_EQ(rig.progress[1]["current"], "325");
  EXPECT_EQ(rig.script.current(), "home");
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
}

// A scan cut short is no failure: with the bar full and nothing left to
// claim on the cards read, the day is done until the refresh all the same.
TEST(ReadDaily, ScanCutShortSetsTheDoneTimeFromTheCardsRead) {
  {
    ScanFlow f({daily_page("325", FULL_MARKS, {HUNT, GATHER}, false), {{"加载中", 0.5, 0.5}}});
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->read_daily(true, true), (common::TaskResult{true, "每日任务共 2 项"}));
    EXPECT_DOUBLE_EQ(f.final_report()["daily_done_until"].get<double>(), common::now() + 18000);
    EXPECT_TRUE(f.final_report().contains("daily_checked_at"));
  }
  {
    // Every screen adds a card: thirteen screens, twelve swipes, no end seen.
    std::vector<common::OcrLines> screens = {daily_page("325", FULL_MARKS, {HUNT}, false)};
    for (int i = 1; i <= 13; ++i) screens.push_back(list_screen({{"任务" + std::to_string(i) + "(0/1)", "前往", 0.5}}));
    ScanFlow f(screens);
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->read_daily(true, true), (common::TaskResult{true, "每日任务共 13 项"}));
    EXPECT_EQ(f.swipes(), 12);
    EXPECT_EQ(rig.tasks.size(), 13u);
    EXPECT_DOUBLE_EQ(f.final_report()["daily_done_until"].get<double>(), common::now() + 18000);
  }
}

TEST(ReadDaily, SkipTimeAheadSkipsUnlessForced) {
  for (bool force : {false, true}) {
    ScanFlow f({daily_page("100", FULL_MARKS, {HUNT}, false)});
    auto& rig = f.rig;
    rig.s->daily_skip_until = common::now() + 60;
    const auto got = rig.s->read_daily(false, force);
    if (force) {
      EXPECT_EQ(got, (common::TaskResult{true, "每日任务共 1 项"}));
    } else {
      EXPECT_EQ(got, (common::TaskResult{true, "每日任务本周期已处理，跳过重复扫描"}));
      EXPECT_TRUE(rig.ch().events().empty());
      EXPECT_TRUE(rig.progress.empty());
    }
  }
}

// Told nothing, the scan claims the rewards; told not to, it leaves the button.
TEST(ReadDaily, ClaimsUnlessToldNot) {
  for (bool told_not : {false, true}) {
    ScanFlow f({daily_page("325", FULL_MARKS, {HUNT}, true), list_screen({HUNT}), list_screen({HUNT})});
    auto& rig = f.rig;
    if (told_not)
      rig.s->read_daily(false);
    else
      rig.s->read_daily();
    EXPECT_EQ(rig.taps_near(CLAIM), told_not ? 0 : 1) << told_not;
  }
}

TEST(ReadDaily, ClaimOffLeavesTheButtonAndReportsIt) {
  ScanFlow f({daily_page("325", FULL_MARKS, {HUNT}, true), list_screen({HUNT}), list_screen({HUNT})});
  auto& rig = f.rig;
  EXPECT_TRUE(rig.s->read_daily(false, true).ok);
  EXPECT_EQ(rig.taps_near(CLAIM), 0);
  EXPECT_EQ(rig.progress.front(), (nlohmann::json{{"claimable", true}}));
  const auto last = f.final_report();
  EXPECT_EQ(last["daily_badge"], true);
  EXPECT_EQ(last["claimable"], true);
  EXPECT_EQ(last["daily_done_until"], 0.0);
}

// The done time needs a full bar (value at the top milestone, which is at
// least 325), a claim made, no claimable card and a readable countdown.
TEST(ReadDaily, DoneTimeNeedsFullProgressAndNothingLeftToClaim) {
  struct Case {
    std::string current;
    std::vector<std::string> marks;
    std::vector<Card> cards;
    std::string refresh;
    bool done;
  };
  const Case cases[] = {
      {"325", FULL_MARKS, {HUNT}, "05:00:00", true},  {"325", FULL_MARKS, {HUNT, GIFT}, "05:00:00", false},
      {"300", FULL_MARKS, {HUNT}, "05:00:00", false}, {"300", {"100", "200", "300"}, {HUNT}, "05:00:00", false},
      {"—", FULL_MARKS, {HUNT}, "05:00:00", false},   {"325", FULL_MARKS, {HUNT}, "", false},
  };
  for (const auto& c : cases) {
    ChoreRig rig;
    const auto before = daily_page(c.current, c.marks, c.cards, true, c.refresh);
    const auto after = daily_page(c.current, c.marks, c.cards, false, c.refresh);
    rig.home_by_esc({"d0", "after", "d1", "d2"});
    rig.script.screen("d0", before);
    rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}});
    rig.script.screen("after", after);
    rig.script.screen("d1", list_screen(c.cards));
    rig.script.screen("d2", list_screen(c.cards));
    rig.script.on_tap("home", ChoreRig::near(ENTRY), "d0");
    rig.script.on_tap("d0", ChoreRig::near(CLAIM), "reward");
    rig.script.on_tap("reward", ChoreRig::near({0.5, 0.9}), "after");
    rig.script.on_swipe("after", "d1", true);
    rig.script.on_swipe("d1", "d2", true);
    rig.script.start("home");
    EXPECT_TRUE(rig.s->read_daily(true, true).ok) << c.current;
    EXPECT_TRUE(rig.logged("每日任务：发现一键领取，正在领取"));
    ASSERT_GE(rig.progress.size(), 2u);
    EXPECT_EQ(rig.progress[1], (nlohmann::json{{"claimable", false}}));
    const double until = rig.progress.back()["daily_done_until"].get<double>();
    if (c.done) {
      EXPECT_DOUBLE_EQ(until, common::now() + 18000) << c.current;
    } else {
      EXPECT_EQ(until, 0.0) << c.current << " " << c.cards.size() << " " << c.marks.back() << " " << c.refresh;
    }
  }
}

TEST(ReadDaily, FailuresSkipTheFinalReport) {
  {
    ScanFlow f({daily_page("325", FULL_MARKS, {HUNT}, false), list_screen({HUNT}), list_screen({HUNT})}, false);
    auto& rig = f.rig;
    EXPECT_EQ(rig.s->read_daily(true, true), (common::TaskResult{false, "每日任务扫描后未返回主界面"}));
    EXPECT_FALSE(rig.reported("daily_checked_at"));
    EXPECT_EQ(rig.tasks.size(), 3u);
  }
  {
    ScanFlow f({{{"章节任务", 0.5, 0.05}}});
    EXPECT_EQ(f.rig.s->read_daily(true, true),
              (common::TaskResult{false, "未唯一识别底部每日任务页签，不按固定坐标点击"}));
  }
  {
    ChoreRig rig;
    rig.home_by_esc({});
    rig.script.start("home");
    rig.s->_mark_home(home_rows());
    rig.ch().set_fail_inputs(true);
    EXPECT_THROW(rig.s->read_daily(true, true), std::runtime_error);
  }
}

}  // namespace
}  // namespace autopilot::test
