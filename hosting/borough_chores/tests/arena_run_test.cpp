#include <gtest/gtest.h>

#include <ctime>

#include "arena_rig.h"
#include "autopilot/chores_daily.h"
#include "common/clock.h"
#include "decimal_comma.h"
#include "testing/fake_clock.h"

namespace borough_chores::test {
namespace {

using autopilot::test::Card;
using autopilot::test::daily_page;

const FracPoint TASK_SCREEN = autopilot::board_point(diurnal_board::BTN_SCROLL_HOME);
const OcrLines TABS2 = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};

OcrLines with_tabs(OcrLines rows) {
  OcrLines l = TABS2;
  l.insert(l.end(), rows.begin(), rows.end());
  return l;
}

// The daily task page with the arena card, its 「前往」 leading into the arena.
void daily_route(ArenaRig& rig, const std::string& refresh = "01:00:00", const std::string& button = "前往") {
  rig.script.screen("daily",
                    daily_page("80", autopilot::test::FULL_MARKS, {{"竞技场挑战(0/5)", button, 0.5}}, false, refresh));
  rig.script.on_tap("home", ChoreRig::near(TASK_SCREEN), "daily");
  rig.script.on_tap("daily", ChoreRig::near({0.85, 0.5}), "arena");
  rig.back_to_home("daily");
}

TEST(ArenaDaily, FightsTheWeakestFromTheSidebarUntilNoneIsLeftThenClaimsTheChest) {
  ArenaRig rig;
  rig.entry("可挑战 2/5");
  rig.countdown(2, POWERS, 1);
  rig.script.on_tap("arena", ChoreRig::near(HOME_CHALLENGE), "list:2");
  rig.script.start("home");
  const double day = M::_next_midnight_ts(common::now());
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{true, "竞技场：今日次数已打空(本轮 2 场，胜 2)；每日挑战宝箱已领取"}));
  EXPECT_EQ(run.tally.fights, 2);
  EXPECT_FALSE(run.tally.pending);
  EXPECT_EQ(run.tally.next, day);
  EXPECT_TRUE(rig.logged("竞技场：已从侧边栏「日常」入口进入"));
  EXPECT_TRUE(rig.logged("竞技场：我的战力 100.0万"));
  EXPECT_TRUE(rig.logged("竞技场：挑战 90.0万，剩余 2 次"));
  EXPECT_TRUE(rig.logged("竞技场：挑战 90.0万，剩余 1 次"));
  EXPECT_EQ(rig.taps_near(fight_button(1)), 2);
  EXPECT_EQ(rig.taps_near(CHEST_AT), 1);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(ArenaDaily, AListWithNoneLeftClaimsTheChestWithoutAFight) {
  ArenaRig rig;
  rig.entry("可挑战 0/5", "list:0");
  rig.countdown(0, POWERS, 1);
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{true, "竞技场：今日次数已打空(本轮 0 场，胜 0)；每日挑战宝箱已领取"}));
  EXPECT_EQ(run.tally.fights, 0);
  EXPECT_FALSE(run.tally.pending);
  // Straight onto the list: no power line, no challenge tap.
  EXPECT_FALSE(rig.logged_start("竞技场：我的战力"));
  // Tight: the reward window's closing tap lands 0.01 below it.
  EXPECT_EQ(rig.taps_near(HOME_CHALLENGE, 0.004), 0);
}

TEST(ArenaDaily, AnUnreadableScreenAfterTheChestTapIsTakenForItsRewardWindow) {
  ArenaRig rig;
  rig.entry("可挑战", "list:0");
  rig.list("0", arena_list(0, POWERS));
  rig.script.screen("blank", {});
  rig.script.on_tap("list:0", ChoreRig::near(CHEST_AT), "blank");
  rig.back_to_home("blank");
  rig.script.start("home");
  EXPECT_EQ(rig.b->arena_daily(), (TaskResult{true, "竞技场：今日次数已打空(本轮 0 场，胜 0)；每日挑战宝箱已领取"}));
  EXPECT_EQ(rig.taps_near(M::ARENA_CHEST_CLOSE), 1);
}

TEST(ArenaDaily, ASidebarStateThatRulesOutAFreeFightSkipsTheDay) {
  for (const std::string state : {"已用完", "钻石购买", "0/5"}) {
    ArenaRig rig;
    rig.entry(state);
    daily_route(rig);
    rig.script.start("home");
    const auto run = rig.b->arena_daily();
    EXPECT_EQ(run, (TaskResult{true, "竞技场：侧栏显示今日免费挑战已用完（" + state + "），今日跳过"})) << state;
    EXPECT_EQ(run.tally.next, M::_next_midnight_ts(common::now()));
    EXPECT_EQ(rig.taps_near(TASK_SCREEN), 0) << state;
    EXPECT_FALSE(run.tally.pending);
  }
}

// A ready entry the sidebar never held still for: no tap happened, so it is
// no sign the day is done; the daily task list is the way in.
TEST(ArenaDaily, ASidebarThatNeverSettlesIsNoSkipAndTheDailyListIsTaken) {
  ArenaRig rig;
  testkit::Screen moving;
  moving.name = "side";
  for (int i = 0; i < 10; ++i) {
    const double y = 0.3 + 0.035 * i;
    moving.reads.push_back(with_tabs({{"竞技场", 0.3, y}, {"可挑战 1/5", 0.3, y + 0.02}}));
  }
  rig.script.screen(moving);
  rig.script.on_tap("home", testkit::SidebarModel::TRIANGLE, "side");
  rig.script.on_tap("side", testkit::SidebarModel::CLOSE, "home");
  rig.back_to_home("side");
  daily_route(rig);
  rig.countdown(1, POWERS, 1);
  rig.script.on_tap("arena", ChoreRig::near(HOME_CHALLENGE), "list:1");
  double read_at = 0;
  rig.script.on_enter([&](const std::string& n) {
    if (n == "daily") read_at = common::now();
  });
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{true, "竞技场：今日次数已打空(本轮 1 场，胜 1)；每日挑战宝箱已领取"}));
  EXPECT_TRUE(rig.logged("侧边栏未停稳或目标已滚出，本轮不按旧坐标点击"));
  EXPECT_FALSE(rig.logged_start("竞技场：侧栏显示今日免费挑战已用完"));
  // The refresh countdown of the daily page, not the next 00:02.
  ASSERT_TRUE(run.tally.next);
  EXPECT_GE(*run.tally.next, read_at + 3660);
  EXPECT_LE(*run.tally.next, common::now() + 3660);
  EXPECT_TRUE(rig.logged("竞技场：每日任务「竞技场挑战(0/5)」点「前往」"));
}

TEST(ArenaDaily, NoSidebarEntryTakesTheDailyList) {
  {
    ArenaRig rig;
    rig.sidebar({{"兵营", 0.3, 0.4}, {"空闲", 0.3, 0.42}});
    daily_route(rig);
    rig.countdown(1, POWERS, 1);
    rig.script.on_tap("arena", ChoreRig::near(HOME_CHALLENGE), "list:1");
    rig.script.start("home");
    const auto run = rig.b->arena_daily();
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.tally.fights, 1);
    EXPECT_TRUE(rig.entered("daily"));
  }
  {
    // The task is done: nothing to go to.
    ArenaRig rig;
    rig.sidebar({{"兵营", 0.3, 0.4}, {"空闲", 0.3, 0.42}});
    daily_route(rig, "01:00:00", "");
    rig.script.start("home");
    EXPECT_EQ(rig.b->arena_daily(), (TaskResult{true, "竞技场：每日任务竞技场挑战已完成，没有「前往」入口，今日跳过"}));
  }
  {
    ArenaRig rig;
    rig.sidebar({{"兵营", 0.3, 0.4}, {"空闲", 0.3, 0.42}});
    rig.script.screen("daily", daily_page("80", autopilot::test::FULL_MARKS, {{"击败野兽(0/5)", "前往", 0.5}}, false));
    rig.script.on_tap("home", ChoreRig::near(TASK_SCREEN), "daily");
    rig.back_to_home("daily");
    rig.script.start("home");
    EXPECT_EQ(rig.b->arena_daily(), (TaskResult{false, "竞技场：每日任务里没找到竞技场挑战"}));
  }
}

TEST(ArenaDaily, NobodyWeakerRefreshesForFreeFiveTimesThenFightsTheLowest) {
  ArenaRig rig;
  rig.entry("可挑战", "list:1");
  // The lowest equals the own power: not weaker.
  const std::vector<std::string> strong = {"120.0万", "100.0万", "130.0万", "100.0万", "140.0万"};
  rig.list("1", arena_list(1, strong, true));
  rig.fight("1", 1, "list:0");
  rig.list("0", arena_list(0, strong, true));
  rig.script.on_tap("list:0", ChoreRig::near(CHEST_AT), "reward");
  rig.script.start("home");
  EXPECT_TRUE(rig.b->arena_daily().ok);
  EXPECT_EQ(rig.taps_near(REFRESH_AT), 5);
  for (int i = 1; i <= 5; ++i)
    EXPECT_TRUE(rig.logged("竞技场：没有比自己战力低的对手，点「免费刷新」(第 " + std::to_string(i) + " 次)"));
  // The first of the two lowest.
  EXPECT_TRUE(rig.logged("竞技场：挑战 100.0万(免费刷新已用完，挑最低的)，剩余 1 次"));
  EXPECT_EQ(rig.taps_near(fight_button(1)), 1);
  EXPECT_EQ(rig.taps_near(fight_button(3)), 0);
}

TEST(ArenaDaily, AnUnreadOutcomeCountsAsAFightWithoutAWin) {
  ArenaRig rig;
  rig.entry("可挑战", "list:1");
  rig.list("1", arena_list(1, POWERS));
  rig.fight("1", 1, "list:0", {{"点击任意位置退出", 0.5, 0.9}});
  rig.list("0", arena_list(0, POWERS));
  rig.script.on_tap("list:0", ChoreRig::near(CHEST_AT), "reward");
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{true, "竞技场：今日次数已打空(本轮 1 场，胜 0)；每日挑战宝箱已领取"}));
  EXPECT_EQ(run.tally.fights, 1);
  EXPECT_TRUE(rig.logged("竞技场：战斗结束，点任意位置退出"));
}

// A list read with fewer than five opponents is read once more; a second
// reading without opponents leaves the first list standing.
TEST(ArenaDaily, AShortOpponentListIsReadOnceMore) {
  const std::vector<std::string> three = {"120.0万", "130.0万", "95.0万"};
  struct Case {
    std::vector<std::string> again;
    std::size_t fought;
    std::string power;
  } cases[] = {
      {POWERS, 1, "90.0万"},
      {{}, 2, "95.0万"},
  };
  for (const auto& c : cases) {
    ArenaRig rig;
    rig.entry("可挑战", "list:1");
    testkit::Screen first;
    first.name = "list:1";
    first.reads = {arena_list(1, three), arena_list(1, c.again)};
    rig.script.screen(first);
    rig.back_to_home("list:1");
    rig.fight("1", c.fought, "list:0");
    rig.list("0", arena_list(0, POWERS));
    rig.script.on_tap("list:0", ChoreRig::near(CHEST_AT), "reward");
    rig.script.start("home");
    const auto run = rig.b->arena_daily();
    EXPECT_EQ(run, (TaskResult{true, "竞技场：今日次数已打空(本轮 1 场，胜 1)；每日挑战宝箱已领取"})) << c.power;
    EXPECT_TRUE(rig.logged("竞技场：挑战 " + c.power + "，剩余 1 次")) << c.power;
    EXPECT_EQ(rig.taps_near(fight_button(c.fought)), 1) << c.power;
  }
}

// The count may lag behind the fight: one more look after 0.8 s.
TEST(ArenaDaily, ACountThatLagsIsReadOnceMore) {
  ArenaRig rig;
  rig.entry("可挑战", "list:1");
  rig.list("1", arena_list(1, POWERS));
  rig.fight("1", 1, "list:0");
  testkit::Screen after;
  after.name = "list:0";
  // The fight's own wait and the run's wait read the old count, the look after it the new one.
  after.reads = {arena_list(1, POWERS), arena_list(1, POWERS), arena_list(0, POWERS)};
  rig.script.screen(after);
  rig.back_to_home("list:0");
  rig.script.on_tap("list:0", ChoreRig::near(CHEST_AT), "reward");
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{true, "竞技场：今日次数已打空(本轮 1 场，胜 1)；每日挑战宝箱已领取"}));
  EXPECT_FALSE(run.tally.pending);
}

TEST(ArenaDaily, EightFightsARunAtMost) {
  ArenaRig rig;
  rig.entry("可挑战", "list:9");
  rig.countdown(9, POWERS, 1);
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{true, "竞技场：达到单次上限，已打 8 场，剩余 1 次"}));
  EXPECT_TRUE(run.tally.pending);
  EXPECT_EQ(run.tally.fights, 8);
  EXPECT_EQ(rig.taps_near(CHEST_AT), 0);
}

TEST(ArenaDaily, ACountThatDoesNotDropAfterAFightEndsPending) {
  ArenaRig rig;
  rig.entry("可挑战", "list:1");
  rig.list("1", arena_list(1, POWERS));
  rig.fight("1", 1, "list:1");
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{false, "竞技场：打完后剩余次数没减少(仍是 1)"}));
  EXPECT_TRUE(run.tally.pending);
  EXPECT_EQ(run.tally.fights, 1);
  EXPECT_TRUE(rig.logged_start("竞技场：打完后次数没减少，现场截图已保存："));
}

// After a fight the list never comes back (the screen stays blank): the list
// recovery presses nothing on empty reads and the run ends pending.
TEST(ArenaDaily, AListThatNeverComesBackAfterAFightEndsPending) {
  ArenaRig rig;
  rig.entry("可挑战", "list:2");
  rig.list("2", arena_list(2, POWERS));
  rig.fight("2", 1, "loading");
  rig.script.screen("loading", {});
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{false, "竞技场：战斗后没回到挑战列表(已打 1 场)"}));
  EXPECT_TRUE(run.tally.pending);
  EXPECT_EQ(run.tally.fights, 1);
  EXPECT_TRUE(rig.logged("竞技场：战斗后没回到挑战列表，尝试退回"));
  EXPECT_FALSE(rig.logged("竞技场：画面未识别，按 ESC 退一层"));
}

TEST(ArenaDaily, AResultLeftOpenIsDismissedByTheRecovery) {
  ArenaRig rig;
  rig.entry("可挑战", "list:1");
  rig.list("1", arena_list(1, POWERS));
  rig.fight("1", 1, "result:again");
  // The first dismissal only brings up a second result page.
  rig.script.screen("result:again", WON);
  rig.script.on_tap("result:again", ChoreRig::near(autopilot::ARENA_RESULT_DISMISS), "list:0");
  rig.list("0", arena_list(0, POWERS));
  rig.script.on_tap("list:0", ChoreRig::near(CHEST_AT), "reward");
  rig.script.start("home");
  EXPECT_EQ(rig.b->arena_daily(), (TaskResult{true, "竞技场：今日次数已打空(本轮 1 场，胜 1)；每日挑战宝箱已领取"}));
  EXPECT_EQ(rig.taps_near(autopilot::ARENA_RESULT_DISMISS), 2);
  EXPECT_TRUE(rig.logged("竞技场：战斗后没回到挑战列表，尝试退回"));
}

TEST(ArenaDaily, AStopInsideAFightEndsItAsAFightNotPlayedThrough) {
  ArenaRig rig;
  rig.entry("可挑战", "list:2");
  rig.countdown(2, POWERS, 1);
  rig.script.on_enter([&](const std::string& n) {
    if (n == "team:1") rig.s->stop();
  });
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{false, "竞技场：第 2 场没打完(已打 1 场)"}));
  EXPECT_EQ(run.tally.fights, 1);
  EXPECT_TRUE(run.tally.pending);
  // No input after the stop.
  EXPECT_EQ(rig.script.current(), "team:1");
}

// The list promised a fight, the game offers one for diamonds: the prompt is
// never tapped; the fight counts as not played and the run asks for a retry.
TEST(ArenaDaily, ABuyAttemptsPromptIsNeverTapped) {
  ArenaRig rig;
  rig.entry("可挑战", "list:1");
  rig.list("1", arena_list(1, POWERS));
  rig.script.screen("buy", {{"购买挑战次数", 0.5, 0.4}, {"花费 50 钻石", 0.5, 0.5}, {"购买", 0.5, 0.6}});
  rig.script.screen("bought", {{"购买成功", 0.5, 0.5}});
  rig.script.on_tap("list:1", ChoreRig::near(fight_button(1)), "buy");
  rig.script.on_any_tap("buy", "bought");
  rig.script.on_key("buy", "esc", "list:1");
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{false, "竞技场：第 1 场没打完(已打 0 场)"}));
  EXPECT_FALSE(rig.entered("bought"));
  EXPECT_TRUE(rig.logged_start("竞技场：点对手后没进小队设置"));
  EXPECT_TRUE(run.tally.pending);
}

TEST(ArenaDaily, UnreadListFailures) {
  struct Case {
    OcrLines list;
    std::string message;
    bool pending;
  } cases[] = {
      {{{"挑战列表", 0.5, 0.1}, {"我的实力", 0.2, 0.2}, {"100.0万", 0.35, 0.2}, {"90.0万", 0.4, 0.3}},
       "竞技场：没读到今日剩余挑战次数(已打 0 场)",
       true},
      {{{"挑战列表", 0.5, 0.1}, {"我的实力", 0.2, 0.2}, {"100.0万", 0.35, 0.2}, {"剩余挑战次数：3", 0.5, 0.9}},
       "竞技场：挑战列表没读到对手战力(已打 0 场)",
       true},
      {{{"挑战列表", 0.5, 0.1}, {"90.0万", 0.4, 0.3}, {"剩余挑战次数：3", 0.5, 0.9}},
       "竞技场：没读到自己的战力，未挑战",
       false},
  };
  for (const auto& c : cases) {
    ArenaRig rig;
    rig.entry("可挑战", "list:x");
    rig.list("x", c.list);
    rig.script.start("home");
    const auto run = rig.b->arena_daily();
    EXPECT_EQ(run, (TaskResult{false, c.message}));
    EXPECT_EQ(run.tally.pending, c.pending) << c.message;
    EXPECT_EQ(rig.script.current(), "home") << c.message;
  }
}

TEST(ArenaDaily, AnEntryTappedButNoArenaIsAFailure) {
  ArenaRig rig;
  rig.entry("可挑战", "elsewhere");
  rig.script.screen("elsewhere", {{"活动中心", 0.5, 0.1}});
  rig.back_to_home("elsewhere");
  rig.script.start("home");
  const auto run = rig.b->arena_daily();
  EXPECT_EQ(run, (TaskResult{false, "竞技场：点击侧栏竞技场入口后未进入竞技场"}));
  EXPECT_FALSE(run.tally.next);
  EXPECT_TRUE(rig.logged_start("竞技场：侧栏进入竞技场失败，现场截图已保存："));
}

TEST(ArenaNextMidnight, TheDayAfterAt0002) {
  std::tm late{};
  late.tm_year = 2026 - 1900;
  late.tm_mon = 2;
  late.tm_mday = 10;
  late.tm_hour = 23;
  late.tm_min = 59;
  late.tm_sec = 59;
  std::tm start = late;
  start.tm_hour = start.tm_min = start.tm_sec = 0;
  const double day_start = common::local_mktime(start);
  EXPECT_EQ(M::_next_midnight_ts(common::local_mktime(late)), day_start + 86520);
  // At midnight itself: the following day, never 00:02 of the same day.
  EXPECT_EQ(M::_next_midnight_ts(day_start), day_start + 86520);
  EXPECT_GT(M::_next_midnight_ts(), common::now());
}

TEST(ArenaNextMidnight, DaysThatChangeTheClockAreTheirMidnightPlus86520Seconds) {
  // Central European time without the time-zone files: 23 h in March, 25 h in October.
  testkit::ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const auto local = [](int mon, int day, int h, int m) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    return common::local_mktime(t);
  };
  struct Case {
    double at;
    double want;
    int clock;  // minutes after local midnight of the result
  } cases[] = {
      {local(3, 29, 10, 0), local(3, 30, 1, 2), 62},      // the day the clock goes forward: 01:02
      {local(3, 28, 23, 30), local(3, 29, 0, 2), 2},      // the evening before it
      {local(10, 25, 1, 0), local(10, 25, 23, 2), 1382},  // the day the clock goes back: 23:02 that day
      {local(10, 25, 0, 0), local(10, 25, 23, 2), 1382},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(M::_next_midnight_ts(c.at), c.want) << c.at;
    const std::tm t = common::local_tm(M::_next_midnight_ts(c.at));
    EXPECT_EQ(t.tm_hour * 60 + t.tm_min, c.clock) << c.at;
  }
  EXPECT_EQ(local(3, 30, 1, 2) - local(3, 29, 0, 0), 86520);
  EXPECT_EQ(local(10, 25, 23, 2) - local(10, 25, 0, 0), 86520);
}

TEST(ArenaDaily, PowerLinesIgnoreADecimalCommaLocale) {
  autopilot::test::DecimalCommaLocale comma;
  ASSERT_NE(comma.name(), nullptr) << "no decimal-comma locale (the build makes one)";
  ArenaRig rig;
  rig.entry("可挑战 2/5");
  rig.countdown(2, POWERS, 1);
  rig.script.on_tap("arena", ChoreRig::near(HOME_CHALLENGE), "list:2");
  rig.script.start("home");
  EXPECT_TRUE(rig.b->arena_daily().ok);
  EXPECT_TRUE(rig.logged("竞技场：我的战力 100.0万"));
  EXPECT_TRUE(rig.logged("竞技场：挑战 90.0万，剩余 2 次"));
}

TEST(ArenaChallengePoint, TheCleanedRowAtTheFootOrTheFixedPoint) {
  struct Case {
    OcrLines lines;
    double max_x;
    FracPoint at;
  } cases[] = {
      {{{"挑战", 0.5, 0.93}}, 0.75, {0.5, 0.93}},
      {{{"挑战 3", 0.5, 0.93}}, 0.75, {0.5, 0.93}},
      {{{"挑战", 0.5, 0.70}}, 0.75, autopilot::ARENA_CHALLENGE_BTN},
      {{{"挑战", 0.8, 0.93}}, 0.75, autopilot::ARENA_CHALLENGE_BTN},
      {{{"挑战", 0.8, 0.93}}, 1.0, {0.8, 0.93}},
      {{{"挑战", 0.2, 0.93}}, 1.0, autopilot::ARENA_CHALLENGE_BTN},
      {{{"挑战列表", 0.5, 0.93}}, 1.0, autopilot::ARENA_CHALLENGE_BTN},
  };
  for (const auto& c : cases) {
    const FracPoint p = M::_arena_challenge_point(c.lines, c.max_x);
    EXPECT_DOUBLE_EQ(p.x, c.at.x) << c.lines[0].text;
    EXPECT_DOUBLE_EQ(p.y, c.at.y) << c.lines[0].text;
  }
}

}  // namespace
}  // namespace borough_chores::test
