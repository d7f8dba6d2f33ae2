#include <cmath>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "rally_fixture.h"
#include "titan_muster/buttons.h"
#include "titan_muster/screens.h"

namespace {

using namespace rally_test;
using titan_runner::RallyRunner;
namespace tm = titan_muster;

Json params(Json more = Json::object()) {
  Json p = {{"level", 8}, {"fallback", Json::array({7})}, {"minutes", 3}, {"shield", false}, {"step_wait", 0.8}};
  p.update(more);
  return p;
}

int taps_at(const std::vector<common::FracPoint>& clicks, common::FracPoint p) {
  int n = 0;
  for (const auto& c : clicks) n += (std::abs(c.x - p.x) < 1e-6 && std::abs(c.y - p.y) < 1e-6) ? 1 : 0;
  return n;
}

TEST(RallyFillTest, FallsBackToTheNextLevelAndFillsTheQueues) {
  RallyRig rig;
  RallyRunner r(rig.options(params()));
  const auto fill = r.fill(std::nullopt);
  EXPECT_EQ(fill.launched, 2);
  EXPECT_EQ(fill.reason, "full");
  // The main level is tried once; its miss keeps it out of the second search.
  EXPECT_EQ(count_lines(rig.logs, "8 级巨兽没搜到(集结按钮没出现, 可能被清完了), 换 7 级"), 1);
  EXPECT_TRUE(has_line(rig.logs, "状态栏：按钮显示“野外”，当前在城镇，切换到野外地图"));
  EXPECT_TRUE(has_line(rig.logs, "集结已出征 (7 级, 本号本轮第 2 次)"));
  EXPECT_TRUE(has_line(rig.logs, "行军队列 2/2，不发起集结"));
  ASSERT_TRUE(r.cleared.contains("8"));
  EXPECT_GT(r.cleared["8"].get<double>(), common::now() + 500);
  EXPECT_FALSE(r.cleared.contains("7"));
  EXPECT_EQ(rig.stats->get("queue"), "2/2");
  EXPECT_EQ(rig.stats->get("launched"), 2);
  EXPECT_EQ(rig.stats->get("stamina"), 85);
  EXPECT_EQ(rig.stats->get("level"), 7);
  EXPECT_EQ(rig.queues.back(), (std::pair<int, int>{2, 2}));
  EXPECT_EQ(r.known_capacity, 2);
  EXPECT_EQ(taps_at(rig.clicks(), tm::BTN_SEARCH), 3);
  EXPECT_EQ(taps_at(rig.clicks(), tm::BTN_LEVEL_MINUS), 2);
  EXPECT_EQ(rig.states.back(), "队列已满 2/2");
}

TEST(RallyFillTest, LimitsStopBeforeScreenWork) {
  {
    RallyRig rig;
    RallyRunner r(rig.options(params()));
    EXPECT_EQ(r.fill(0).reason, "limit");
    EXPECT_TRUE(rig.clicks().empty());
    EXPECT_EQ(rig.script.channel()->grabs(), 0);
  }
  {
    RallyRig rig;
    RallyRunner r(rig.options(params()));
    const auto fill = r.fill(1);
    EXPECT_EQ(fill.launched, 1);
    EXPECT_EQ(fill.reason, "limit");
  }
}

TEST(RallyFillTest, ReserveTable) {
  struct Case {
    const char* what;
    int reserve;
    std::optional<int> known;
    int capacity;
    int used;
    std::string reason;
    std::string state;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"six reserved", 6, std::nullopt, 2, 0, "full", "预留 6 队给自动加入，无可用队列",
       "已预留 6 队给自动加入集结，当前无可用出征队列"},
      {"known capacity all reserved", 4, 4, 4, 0, "full", "预留 4 队给自动加入，无可用队列",
       "已预留 4 队给自动加入集结，当前无可用出征队列"},
      {"usable queues busy", 2, std::nullopt, 4, 2, "full", "队列已满 2/4 (留2队)",
       "行军队列 2/4（已留 2 队给自动加入），不发起集结"},
  };
  for (const auto& c : cases) {
    e2e::RallyWorld w;
    w.capacity = c.capacity;
    w.used = c.used;
    w.start_in_town = false;
    RallyRig rig(w);
    auto o = rig.options(params());
    o.reserve_slots = c.reserve;
    o.known_capacity = c.known;
    RallyRunner r(std::move(o));
    const auto fill = r.fill(std::nullopt);
    EXPECT_EQ(fill.reason, c.reason) << c.what;
    EXPECT_EQ(fill.launched, 0) << c.what;
    ASSERT_FALSE(rig.states.empty()) << c.what;
    EXPECT_EQ(rig.states.back(), c.state) << c.what;
    EXPECT_TRUE(has_line(rig.logs, c.log)) << c.what;
  }
}

TEST(RallyFillTest, StaminaTable) {
  struct Case {
    std::string stamina;
    int launched;
    std::string reason;
  };
  for (const auto& c : std::vector<Case>{{"24", 0, "stamina"}, {"25", 2, "full"}, {"", 2, "full"}}) {
    e2e::RallyWorld w;
    w.stamina = c.stamina;
    RallyRig rig(w);
    RallyRunner r(rig.options(params()));
    const auto fill = r.fill(std::nullopt);
    EXPECT_EQ(fill.reason, c.reason) << c.stamina;
    EXPECT_EQ(fill.launched, c.launched) << c.stamina;
    if (c.reason == "stamina") {
      EXPECT_TRUE(has_line(rig.logs, "体力只剩 24, 不够打一次(25)"));
    }
  }
}

TEST(RallyFillTest, NoBeastMarksEveryLevelAndThenTapsNothing) {
  e2e::RallyWorld w;
  w.beasts = {};
  RallyRig rig(w);
  RallyRunner r(rig.options(params()));
  const auto fill = r.fill(std::nullopt);
  EXPECT_EQ(fill.reason, "no_beast");
  EXPECT_TRUE(has_line(rig.logs, "8 级巨兽没搜到(集结按钮没出现, 可能被清完了), 换 7 级"));
  EXPECT_TRUE(has_line(rig.logs, "7 级巨兽没搜到(集结按钮没出现, 可能被清完了)"));
  EXPECT_EQ(rig.script.current(), "map0");  // backed out of the panel
  EXPECT_TRUE(r.levels().empty());
  const auto clicks = rig.clicks().size();
  EXPECT_EQ(r.search().kind, titan_runner::SearchResult::Kind::NoBeast);
  EXPECT_EQ(rig.clicks().size(), clicks);
  // Exactly at the end of the rest the level is offered again.
  rig.clock->set_now(r.cleared["8"].get<double>());
  EXPECT_EQ(r.levels(), (std::vector<int>{8}));
}

TEST(RallyFillTest, ShieldFormationTapsRecallAndPlus) {
  e2e::RallyWorld w;
  w.capacity = 1;
  RallyRig rig(w);
  RallyRunner r(rig.options(params({{"shield", true}, {"level", 7}, {"fallback", Json::array()}})));
  EXPECT_EQ(r.fill(std::nullopt).launched, 1);
  EXPECT_EQ(taps_at(rig.clicks(), {0.11, 0.915}), 1);  // recall-all, 0.055 above its label
  EXPECT_EQ(taps_at(rig.clicks(), tm::BTN_SHIELD_PLUS), 1);
  EXPECT_TRUE(std::find(rig.states.begin(), rig.states.end(), "撤回并加 1 盾兵") != rig.states.end());
}

TEST(RallyLaunchTest, AlarmDuringTheShieldStepsSendsNoMarch) {
  e2e::RallyWorld w;
  w.start_in_town = false;
  RallyRig rig(w);
  auto o = rig.options(params({{"shield", true}, {"level", 7}, {"fallback", Json::array()}}));
  o.urgent_shield = [&](const common::Frame&) {
    return rig.script.current() == "march0" && taps_at(rig.clicks(), {0.11, 0.915}) == 1;
  };
  RallyRunner r(std::move(o));
  EXPECT_EQ(r.launch_one(), titan_runner::Launch::Failed);
  EXPECT_TRUE(r._shield_hit);
  EXPECT_EQ(taps_at(rig.clicks(), tm::BTN_SHIELD_PLUS), 0);
  EXPECT_EQ(rig.script.current(), "march0");  // the march button was never tapped
  EXPECT_TRUE(std::find(rig.states.begin(), rig.states.end(), "出征") == rig.states.end());
}

// The dialog's option for the account's rally time is ticked (left of its
// label), whatever form the number was stored in.
TEST(RallyLaunchTest, TheRallyTimeFollowsTheMinutes) {
  const common::FracPoint three{0.27 - 0.088, 0.466};
  const std::vector<std::pair<Json, common::FracPoint>> cases = {
      {3, three},
      {5, {0.68 - 0.088, 0.466}},
      {"10", {0.27 - 0.088, 0.525}},
      {15.0, {0.68 - 0.088, 0.525}},
      // A time no option has, however many digits it has: the fixed 3-minute point.
      {7, tm::RALLY_MINUTE_POS().at(3)},
      {"99999999999999999999", tm::RALLY_MINUTE_POS().at(3)},
      {1e20, tm::RALLY_MINUTE_POS().at(3)},
      {"-99999999999999999999", tm::RALLY_MINUTE_POS().at(3)}};
  for (const auto& [minutes, want] : cases) {
    e2e::RallyWorld w;
    w.start_in_town = false;
    RallyRig rig(w);
    RallyRunner r(rig.options(params({{"minutes", minutes}, {"level", 7}, {"fallback", Json::array()}})));
    EXPECT_EQ(r.launch_one(), titan_runner::Launch::Sent) << minutes.dump();
    EXPECT_EQ(taps_at(rig.clicks(), want), 1) << minutes.dump();
    if (!(want == three)) {
      EXPECT_EQ(taps_at(rig.clicks(), three), 0) << minutes.dump();
    }
    EXPECT_EQ(rig.states, (std::vector<std::string>{"打开搜索", "搜索 7 级巨兽", "发起集结", "出征"}));
  }
  // A stored time that is no number is an error, not a silent 3 minutes.
  e2e::RallyWorld w;
  w.start_in_town = false;
  RallyRig rig(w);
  RallyRunner r(rig.options(params({{"minutes", "三"}, {"level", 7}, {"fallback", Json::array()}})));
  EXPECT_THROW(r.launch_one(), std::invalid_argument);
  EXPECT_EQ(taps_at(rig.clicks(), three), 0);
}

TEST(RallyFillTest, SameTargetFiveTimesIsAnError) {
  e2e::RallyWorld w;
  w.start_in_town = false;
  w.same_target = true;
  RallyRig rig(w);
  RallyRunner r(rig.options(params({{"level", 7}, {"fallback", Json::array()}})));
  const auto fill = r.fill(std::nullopt);
  EXPECT_EQ(fill.reason, "error");
  EXPECT_EQ(count_lines(rig.logs, "这只巨兽已有其他队伍在打, 退出重新搜索"), 5);
}

// A success in between starts the collision count again.
TEST(RallyFillTest, ASuccessResetsTheCollisions) {
  e2e::RallyWorld w;
  w.start_in_town = false;
  w.same_target = true;
  RallyRig rig(w);
  int same = 0;
  rig.script.on_enter([&](const std::string& name) {
    if (name == "same0" && ++same == 5) rig.script.go(e2e::map_name(1));
  });
  RallyRunner r(rig.options(params({{"level", 7}, {"fallback", Json::array()}})));
  const auto fill = r.fill(std::nullopt);
  EXPECT_EQ(fill.launched, 1);
  EXPECT_EQ(fill.reason, "error");
  EXPECT_EQ(count_lines(rig.logs, "这只巨兽已有其他队伍在打, 退出重新搜索"), 4 + 5);
}

// Failures count only in a row: fail, march, fail, fail is no error yet.
TEST(RallyFillTest, ASuccessResetsTheFailures) {
  e2e::RallyWorld w;
  w.capacity = 3;
  w.start_in_town = false;
  RallyRig rig(w);
  const std::set<int> failing = {1, 3, 4};
  int attempts = 0;
  rig.script.on_enter([&](const std::string& name) {
    // The dialog does not come: the game falls back to the map.
    if (name.rfind("dialog", 0) == 0 && failing.count(++attempts))
      rig.script.go(e2e::map_name(std::stoi(name.substr(6))));
  });
  RallyRunner r(rig.options(params()));
  const auto fill = r.fill(std::nullopt);
  EXPECT_EQ(fill.launched, 3);
  EXPECT_EQ(fill.reason, "full");
  EXPECT_EQ(rig.stats->get("failed"), 3);
  EXPECT_EQ(attempts, 6);
}

TEST(RallyFillTest, FailedLaunchesEndInErrorAfterThree) {
  e2e::RallyWorld w;
  w.start_in_town = false;
  w.dead_popup = true;  // the dialog never comes
  RallyRig rig(w);
  RallyRunner r(rig.options(params({{"level", 7}, {"fallback", Json::array()}})));
  const auto fill = r.fill(std::nullopt);
  EXPECT_EQ(fill.reason, "error");
  EXPECT_EQ(rig.stats->get("failed"), 3);
  EXPECT_EQ(count_lines(rig.logs, "等待「发起集结弹窗」超时, 当前识别为「巨兽弹窗」"), 3);
}

TEST(RallyFillTest, AnUnreadQueueCountsOnlyOnTheMap) {
  // The label shows without a figure: three counted failures.
  {
    RallyRig rig({}, false);
    auto& script = rig.script;
    script.screen("map", {{"城镇", 0.9, 0.95}, {"行军", 0.05, 0.3}});
    script.start("map");
    RallyRunner r(rig.options(params()));
    EXPECT_EQ(r.fill(std::nullopt).reason, "error");
    EXPECT_EQ(count_lines(rig.logs, "行军队列未读清，不发起集结，稍后重试"), 3);
  }
  // The second look never finds the map: the cycles count nothing and go on
  // until the run is stopped.
  {
    RallyRig rig({}, false);
    auto& script = rig.script;
    script.screen("map", {{"城镇", 0.9, 0.95}, {"行军", 0.05, 0.3}});
    script.screen("away", {{"加载中", 0.5, 0.5}});
    script.after("map", 0.9, "away");  // after the back-out wait, before the second look
    script.on_key("away", "esc", "map");
    script.start("map");
    auto o = rig.options(params());
    int seconds = 0;
    o.sleep = [&seconds, &rig](double s) {
      common::sleep(s);
      if (s == 1.0 && ++seconds == 20) rig.stopped = true;
      return !rig.stopped;
    };
    RallyRunner r(std::move(o));
    EXPECT_EQ(r.fill(std::nullopt).reason, "stopped");
    EXPECT_EQ(seconds, 20);
    EXPECT_FALSE(has_line(rig.logs, "行军队列未读清"));
    EXPECT_TRUE(rig.stats->get("failed").is_null() || rig.stats->get("failed") == 0);
  }
  // A stop during the pause before the second look ends the fill as stopped.
  {
    RallyRig rig({}, false);
    rig.script.screen("map", {{"城镇", 0.9, 0.95}, {"行军", 0.05, 0.3}});
    rig.script.start("map");
    auto o = rig.options(params());
    o.sleep = [](double s) {
      common::sleep(s);
      return s != 1.0;
    };
    RallyRunner r(std::move(o));
    EXPECT_EQ(r.fill(std::nullopt).reason, "stopped");
    EXPECT_FALSE(has_line(rig.logs, "行军队列未读清"));
  }
}

TEST(RallyFillTest, AlarmHandsOverToProtectionWithForce) {
  e2e::RallyWorld w;
  w.capacity = 1;
  RallyRig rig(w);
  auto o = rig.options(params({{"level", 7}, {"fallback", Json::array()}}));
  int alarms = 0;
  std::vector<bool> forces;
  o.urgent_shield = [&alarms](const common::Frame&) { return ++alarms == 3; };
  o.on_shield = [&forces](bool force) {
    forces.push_back(force);
    return force;  // the flow ran only when forced
  };
  RallyRunner r(std::move(o));
  const auto fill = r.fill(std::nullopt);
  EXPECT_EQ(fill.launched, 1);
  ASSERT_GE(forces.size(), 3u);
  EXPECT_FALSE(forces[0]);
  EXPECT_TRUE(forces[1]);
  EXPECT_FALSE(forces[2]);  // cleared after the flow ran
}

TEST(RallyFillTest, StopEndsAsStopped) {
  RallyRig rig;
  auto o = rig.options(params());
  int sleeps = 0;
  o.sleep = [&sleeps](double s) {
    common::sleep(s);
    return ++sleeps < 3;
  };
  o.alive = [&sleeps] { return sleeps < 3; };
  RallyRunner r(std::move(o));
  EXPECT_EQ(r.fill(std::nullopt).reason, "stopped");
}

TEST(RallyCoreTest, QueueReportsAndConstruction) {
  RallyRig rig;
  RallyRunner r(rig.options());
  r._report_queue(2, std::nullopt);
  EXPECT_EQ(rig.stats->get("queue"), "2/?");
  r._report_queue(2, 0);
  EXPECT_EQ(r.known_capacity, std::nullopt);
  EXPECT_TRUE(rig.queues.empty());
  EXPECT_TRUE(rig.stats->get("march_queue").is_null());
  r._report_queue(1, 3);
  EXPECT_EQ(r.known_capacity, 3);
  EXPECT_EQ(rig.stats->get("queue"), "1/3");
  EXPECT_EQ(rig.stats->get("march_queue"), Json::array({1, 3}));
  EXPECT_EQ(rig.queues, (std::vector<std::pair<int, int>>{{1, 3}}));

  EXPECT_DOUBLE_EQ(RallyRunner(rig.options()).step, 0.8);
  EXPECT_DOUBLE_EQ(RallyRunner(rig.options({{"step_wait", "1.5"}})).step, 1.5);
  // A text of any length in either case is the number it spells; one that is
  // no number fails the construction.
  const std::string zeros(400, '0');
  const std::pair<std::string, double> steps[] = {
      {"1.5E0", 1.5}, {"1E-400", 0.0}, {"0." + zeros + "1", 0.0}, {"15" + zeros + "E-401", 1.5}, {"1E400", HUGE_VAL}};
  for (const auto& [text, step] : steps)
    EXPECT_EQ(RallyRunner(rig.options({{"step_wait", text}})).step, step) << text.substr(0, 30);
  for (const char* junk : {"0x1", "1e", "fast", "1__5"})
    EXPECT_THROW(RallyRunner(rig.options({{"step_wait", junk}})), std::invalid_argument) << junk;
  EXPECT_THROW(RallyRunner(rig.options({{"step_wait", Json::array()}})), std::invalid_argument);
  // Underscores between digits are part of the number; true and false are 1 and 0.
  EXPECT_EQ(RallyRunner(rig.options({{"step_wait", "1_5"}})).step, 15.0);
  EXPECT_EQ(RallyRunner(rig.options({{"step_wait", true}})).step, 1.0);
  EXPECT_EQ(RallyRunner(rig.options({{"step_wait", false}})).step, 0.0);
  auto o = rig.options();
  o.reserve_slots = -2;
  o.known_capacity = 0;
  RallyRunner neg(std::move(o));
  EXPECT_EQ(neg.reserve_slots, 0);
  EXPECT_EQ(neg.known_capacity, std::nullopt);
}

TEST(RallyCoreTest, ReadingsAlarmAndStamina) {
  RallyRig rig;
  testkit::Screen none;
  none.name = "none";
  none.no_frame = true;
  rig.script.screen(none);
  rig.script.screen("bare", {{"某个界面", 0.5, 0.5}});
  int alarms = 0;
  bool alarm = false;
  auto o = rig.options();
  o.urgent_shield = [&](const common::Frame&) {
    ++alarms;
    return alarm;
  };
  RallyRunner r(std::move(o));
  rig.script.start("none");
  EXPECT_FALSE(r.ocr());
  EXPECT_EQ(alarms, 0);
  EXPECT_TRUE(rig.stats->get("stamina").is_null());
  rig.script.start(e2e::map_name(0));
  ASSERT_TRUE(r.ocr());
  EXPECT_EQ(rig.stats->get("stamina"), 85);
  rig.script.start("bare");
  alarm = true;
  const auto lines = r.ocr();
  ASSERT_TRUE(lines);  // still read under the alarm
  EXPECT_FALSE(lines->empty());
  EXPECT_TRUE(r._shield_hit);
  EXPECT_EQ(rig.stats->get("stamina"), 85);  // no bar: the last value stays
  // The alarm ends a wait after its first capture, silently.
  const int grabs = rig.script.channel()->grabs();
  EXPECT_FALSE(r.wait_screen({tm::SCR_SEARCH}, 5));
  EXPECT_EQ(rig.script.channel()->grabs(), grabs + 1);
  EXPECT_TRUE(rig.logs.empty());
}

TEST(RallyCoreTest, WaitScreenNoticesAndTimeouts) {
  RallyRig rig({}, false);
  auto& script = rig.script;
  script.screen("both", {{"体力不足", 0.5, 0.4}, {"行军队列已满", 0.5, 0.5}});
  script.screen("queue", {{"行军队列已满", 0.5, 0.5}});
  script.screen("blank", {});
  {
    script.start("both");
    RallyRunner r(rig.options());
    EXPECT_FALSE(r.wait_screen({tm::SCR_MAP}, 5));
    EXPECT_TRUE(r._stamina_hit);
    EXPECT_FALSE(r._queue_full_hit);
    EXPECT_TRUE(rig.logs.empty());
  }
  {
    script.start("queue");
    RallyRunner r(rig.options());
    EXPECT_FALSE(r.wait_screen({tm::SCR_MAP, tm::SCR_TOWN}, 5));
    EXPECT_TRUE(r._queue_full_hit);
  }
  {
    script.start("blank");
    RallyRunner r(rig.options());
    EXPECT_FALSE(r.wait_screen({tm::SCR_MAP}, 2, true));
    EXPECT_TRUE(rig.logs.empty());
    EXPECT_FALSE(r.wait_screen({tm::SCR_MAP}, 2));
    EXPECT_EQ(rig.logs, (std::vector<std::string>{"等待「野外地图」超时, 当前识别为「未知界面」"}));
  }
  {
    // The wanted screen already showing: one capture, no pause.
    script.screen("map", {{"城镇", 0.9, 0.95}, {"85", 0.065, 0.12}});
    script.start("map");
    RallyRunner r(rig.options());
    const int grabs = script.channel()->grabs();
    const double slept = rig.clock->slept();
    EXPECT_TRUE(r.wait_screen({tm::SCR_MAP}, 5));
    EXPECT_EQ(script.channel()->grabs(), grabs + 1);
    EXPECT_DOUBLE_EQ(rig.clock->slept(), slept);
  }
  {
    // A pause cut short while the run is still alive ends the wait, and the
    // wait still tells its timeout.
    script.start("blank");
    rig.logs.clear();
    auto o = rig.options();
    o.sleep = [](double s) {
      common::sleep(s);
      return false;
    };
    RallyRunner r(std::move(o));
    const int grabs = script.channel()->grabs();
    EXPECT_FALSE(r.wait_screen({tm::SCR_SEARCH, tm::SCR_MAP}, 5));
    EXPECT_EQ(script.channel()->grabs(), grabs + 1);
    EXPECT_EQ(rig.logs, (std::vector<std::string>{"等待「搜索面板/野外地图」超时, 当前识别为「未知界面」"}));
  }
  {
    rig.stopped = true;
    const int grabs = script.channel()->grabs();
    RallyRunner r(rig.options());
    EXPECT_FALSE(r.wait_screen({tm::SCR_MAP}, 2));
    EXPECT_EQ(script.channel()->grabs(), grabs);  // not alive: no capture
  }
}

TEST(RallyRecoverTest, Table) {
  struct Case {
    const char* what;
    std::string_view kind;
    common::OcrLines lines;
    std::vector<common::FracPoint> clicks;
    std::vector<std::string> keys;
    double wait;  // the settle pauses that follow
  };
  const std::vector<Case> cases = {
      {"map", tm::SCR_MAP, {}, {}, {}, 0.0},
      {"town", tm::SCR_TOWN, {}, {}, {}, 0.0},
      {"same target", tm::SCR_SAME_TARGET, {}, {}, {"esc", "esc"}, 1.2},
      {"sidebar", tm::SCR_SIDEBAR, {}, {tm::BTN_SIDEBAR_CLOSE}, {}, 0.8},
      {"exit box over a dialog",
       tm::SCR_DIALOG,
       {{"确定退出游戏吗", 0.5, 0.4}, {"取消", 0.3, 0.6}},
       {{0.3, 0.6}},
       {},
       0.8},
      {"exit box cancel outside",
       tm::SCR_UNKNOWN,
       {{"确定退出游戏吗", 0.5, 0.4}, {"取消", 0.7, 0.6}},
       {{0.34, 0.62}},
       {},
       0.8},
      {"dialog", tm::SCR_DIALOG, {}, {tm::BTN_DIALOG_CLOSE}, {}, 0.8},
      {"march", tm::SCR_MARCH, {}, {tm::BTN_BACK}, {}, 0.8},
      {"auto-join", tm::SCR_UNKNOWN, {{"自动加入", 0.5, 0.11}, {"加入类型", 0.5, 0.3}}, {{0.925, 0.113}}, {}, 0.8},
      {"unknown, no lines", tm::SCR_UNKNOWN, {}, {}, {"esc"}, 0.8},
  };
  for (const auto& c : cases) {
    RallyRig rig({}, false);
    auto& script = rig.script;
    script.screen("x", {});
    script.start("x");
    RallyRunner r(rig.options());
    const double before = rig.clock->slept();
    r.recover(std::string(c.kind), c.lines);
    EXPECT_EQ(script.channel()->clicks(), c.clicks) << c.what;
    EXPECT_EQ(script.channel()->keys(), c.keys) << c.what;
    EXPECT_NEAR(rig.clock->slept() - before, c.wait, 1e-6) << c.what;
  }
}

TEST(RallyMapTest, BackToTheWorldMap) {
  {
    // Already on the map: that reading, no input, no log line.
    RallyRig rig;
    rig.script.start(e2e::map_name(0));
    RallyRunner r(rig.options());
    const auto lines = r.ensure_map();
    ASSERT_TRUE(lines);
    EXPECT_EQ(tm::classify(*lines), tm::SCR_MAP);
    EXPECT_TRUE(rig.clicks().empty());
    EXPECT_TRUE(rig.logs.empty());
    EXPECT_EQ(rig.script.channel()->grabs(), 1);
  }
  {
    // From town through the toggle, with a readable queue: no second look.
    RallyRig rig;
    RallyRunner r(rig.options());
    ASSERT_TRUE(r.ensure_map());
    EXPECT_EQ(rig.clicks().size(), 1u);
    EXPECT_EQ(rig.states, (std::vector<std::string>{"切到野外"}));
    EXPECT_EQ(rig.logs,
              (std::vector<std::string>{"状态栏：按钮显示“野外”，当前在城镇，切换到野外地图", "已确认切换到野外地图"}));
  }
  {
    // The map came without a readable march counter: half a second, one more
    // look, and that newer reading if it is still the map.
    RallyRig rig({}, false);
    rig.script.screen("town", {{"野外", 0.9, 0.95}});
    rig.script.screen("bare", {{"城镇", 0.9, 0.95}, {"85", 0.065, 0.12}});
    rig.script.on_tap("town", {0.8, 0.9, 1.0, 1.0}, "bare");
    rig.script.start("town");
    RallyRunner r(rig.options());
    const double before = rig.clock->slept();
    ASSERT_TRUE(r.ensure_map());
    EXPECT_EQ(rig.script.channel()->grabs(), 3);
    EXPECT_GE(rig.clock->slept() - before, 0.5);
    EXPECT_TRUE(has_line(rig.logs, "已确认切换到野外地图"));
  }
  {
    // A screen that never lets go: one back key per pass, six passes.
    RallyRig rig({}, false);
    rig.script.screen("stuck", {{"某个界面", 0.5, 0.5}});
    rig.script.start("stuck");
    RallyRunner r(rig.options());
    EXPECT_FALSE(r.ensure_map());
    EXPECT_EQ(rig.script.channel()->grabs(), 6);
    EXPECT_EQ(rig.script.channel()->keys(), std::vector<std::string>(6, "esc"));
    EXPECT_TRUE(rig.clicks().empty());
    EXPECT_EQ(rig.logs, (std::vector<std::string>{"没能回到野外地图"}));
  }
}

TEST(RallySearchTest, LevelsInOrderWithoutTheResting) {
  RallyRig rig({}, false);
  RallyRunner r(rig.options({{"level", 7}, {"fallback", {6, 7}}}));
  EXPECT_EQ(r.levels(), (std::vector<int>{7, 6}));
  const double t = common::now();
  r.cleared["6"] = t + 10.0;
  EXPECT_EQ(r.levels(), (std::vector<int>{7}));
  rig.clock->advance(10.0);  // at exactly the end it is offered again
  EXPECT_EQ(r.levels(), (std::vector<int>{7, 6}));
  r.cleared["7"] = common::now() + 600.0;
  r.cleared["6"] = common::now() + 600.0;
  const auto found = r.search();
  EXPECT_EQ(found.kind, titan_runner::SearchResult::Kind::NoBeast);
  EXPECT_TRUE(rig.clicks().empty());
  EXPECT_TRUE(rig.states.empty());
}

TEST(RallySearchTest, SetLevelStepsAndGivesUpAfterThreeTries) {
  RallyRig rig({}, false);
  auto& script = rig.script;
  script.screen("p3", {{"3级", 0.4, 0.8}, {"搜索", 0.5, 0.95}});
  script.screen("p8", {{"8级", 0.4, 0.8}, {"搜索", 0.5, 0.95}});
  script.screen("stuck", {{"2级", 0.4, 0.8}, {"搜索", 0.5, 0.95}});
  script.screen("unread", {{"搜索", 0.5, 0.95}});
  int plus = 0;
  script.channel()->set_on_input([&](const testkit::InputEvent& e) {
    if (e.kind == testkit::InputEvent::Kind::Click && e.point == tm::BTN_LEVEL_PLUS && ++plus == 5 &&
        script.current() == "p3")
      script.go("p8");
  });
  RallyRunner r(rig.options());
  script.start("p3");
  EXPECT_TRUE(r._set_level(8));
  EXPECT_EQ(plus, 5);
  script.channel()->clear_events();
  script.start("stuck");
  plus = 0;
  EXPECT_TRUE(r._set_level(5));
  EXPECT_EQ(plus, 9);  // three tries of three taps
  script.start("unread");
  plus = 0;
  EXPECT_TRUE(r._set_level(5));
  EXPECT_EQ(plus, 0);
  EXPECT_TRUE(has_line(rig.logs, "没读到当前等级, 按现有等级搜索"));
}

TEST(RallySearchTest, AfterAMissThePanelIsReusedOrOpenedAgainFromTheMap) {
  const common::FracRegion search_button{0.4, 0.92, 0.6, 0.98};
  {  // The panel stays open: the next level is set on it at once.
    e2e::RallyWorld w;
    w.start_in_town = false;
    RallyRig rig(w);
    RallyRunner r(rig.options(params()));
    const auto found = r.search();
    EXPECT_EQ(found.kind, titan_runner::SearchResult::Kind::Popup);
    EXPECT_EQ(taps_at(rig.clicks(), tm::BTN_MAGNIFIER), 1);
    EXPECT_EQ(rig.logs, (std::vector<std::string>{"8 级巨兽没搜到(集结按钮没出现, 可能被清完了), 换 7 级"}));
    EXPECT_EQ(rig.states, (std::vector<std::string>{"打开搜索", "搜索 8 级巨兽", "搜索 7 级巨兽"}));
    EXPECT_EQ(rig.stats->get("level"), 7);
    EXPECT_TRUE(r.cleared.contains("8"));
    EXPECT_FALSE(r.cleared.contains("7"));
  }
  {  // The miss left the game in town: back to the map, then the magnifier again.
    e2e::RallyWorld w;
    w.start_in_town = false;
    RallyRig rig(w);
    rig.script.on_tap(e2e::search_name(8, 0), search_button, "town");
    RallyRunner r(rig.options(params()));
    EXPECT_EQ(r.search().kind, titan_runner::SearchResult::Kind::Popup);
    EXPECT_EQ(taps_at(rig.clicks(), tm::BTN_MAGNIFIER), 2);
    EXPECT_TRUE(has_line(rig.logs, "已确认切换到野外地图"));
    EXPECT_EQ(rig.stats->get("level"), 7);
  }
  {  // The last level missed too: the line has no next level, the panel is left.
    e2e::RallyWorld w;
    w.start_in_town = false;
    w.beasts = {};
    RallyRig rig(w);
    RallyRunner r(rig.options(params()));
    EXPECT_EQ(r.search().kind, titan_runner::SearchResult::Kind::NoBeast);
    EXPECT_EQ(rig.logs.back(), "7 级巨兽没搜到(集结按钮没出现, 可能被清完了)");
    EXPECT_EQ(rig.script.current(), e2e::map_name(0));
    EXPECT_TRUE(r.cleared.contains("8"));
    EXPECT_TRUE(r.cleared.contains("7"));
  }
  {  // A stamina notice instead of the popup: broken off, the level not marked.
    e2e::RallyWorld w;
    w.start_in_town = false;
    RallyRig rig(w);
    rig.script.screen("tired", {{"体力不足", 0.5, 0.4}});
    rig.script.on_tap(e2e::search_name(8, 0), search_button, "tired");
    RallyRunner r(rig.options(params()));
    EXPECT_EQ(r.search().kind, titan_runner::SearchResult::Kind::Broken);
    EXPECT_TRUE(r._stamina_hit);
    EXPECT_FALSE(r.cleared.contains("8"));
    EXPECT_TRUE(rig.logs.empty());
  }
}

}  // namespace
