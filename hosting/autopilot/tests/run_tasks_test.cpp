// The tasks' rows as the session runs them: their chores, the add-on steps
// and the follow-up steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "picture_shelf.h"
#include "run_rig.h"

namespace autopilot::test {
namespace {

TEST(ComposedSession, ThePetRunReachesTheStepsOfItsSiblingLibraries) {
  RunRig rig("pet");
  ASSERT_TRUE(rig.s->pet_chest_finder);
  ASSERT_TRUE(rig.s->pet_alliance_step);
  ASSERT_TRUE(rig.s->stamina_popup_handler);
  // No popup on the rows: nothing claimed, no wait.
  const auto out = rig.s->stamina_popup_handler({{"宠物宝藏", 0.5, 0.1}});
  EXPECT_FALSE(out.result);
  EXPECT_FALSE(out.wait);
  EXPECT_TRUE(rig.s->pet_chest_finder(common::Frame()).empty());
}

// The pet run's stamina wait is the one the session holds, whatever the
// popup handler answered.
TEST(ComposedSession, ThePetRunsStaminaWaitIsTheSessions) {
  RunRig rig("pet");
  rig.s->stamina_wait = 90;
  const auto out = rig.s->stamina_popup_handler({{"宠物宝藏", 0.5, 0.1}});
  EXPECT_FALSE(out.result);
  ASSERT_TRUE(out.wait);
  EXPECT_EQ(*out.wait, 90.0);
}

// The remembered technology comes from the controller and goes back to it,
// its keys in the order the chore wrote them.
TEST(ComposedSession, TheDonationChoiceGoesInAndComesBack) {
  RunRig rig("donate");
  auto* s = rig.s.get();
  const auto record = [](int tab, int swipes, const std::string& name) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    r["tab"] = tab;
    r["swipes"] = swipes;
    r["name"] = name;
    r["pos"] = nlohmann::ordered_json::array({0.3, 0.455});
    return r;
  };
  s->options.donate_tech = record(1, 3, "农业");
  std::string seen;
  s->chores["donate"] = [&] {
    seen = s->donate_tech.dump();
    s->donate_tech = record(2, 0, "军事");
    return common::TaskResult{true, "联盟捐献：已捐献 1 次"};
  };
  s->answers["claim_daily_rewards"] = [] { return common::TaskResult{true, "每日奖励：已领取"}; };
  s->run();
  EXPECT_EQ(seen, record(1, 3, "农业").dump());
  ASSERT_TRUE(s->options.donate_tech);
  EXPECT_EQ(s->options.donate_tech->dump(), record(2, 0, "军事").dump());
}

// The donations left that the controller read off the sidebar before the
// start are what the donation chore counts with.
TEST(ComposedSession, TheDonationChoreCountsWithTheSidebarReadBeforeTheStart) {
  RunRig rig("donate");
  auto* s = rig.s.get();
  s->options.sidebar_donation = std::make_pair(15LL, 20LL);
  std::optional<std::pair<long long, long long>> seen;
  s->chores["donate"] = [s, &seen] {
    seen = s->sidebar_donation;
    return common::TaskResult{true, "联盟捐献：已捐献 1 次"};
  };
  s->answers["claim_daily_rewards"] = [] { return common::TaskResult{true, "每日奖励：已领取"}; };
  s->run();
  EXPECT_EQ(seen, std::make_optional(std::make_pair(15LL, 20LL)));
}

TEST(SimpleTasks, AnAddOnStepRunsFromItsRow) {
  RunRig rig("bank");
  rig.s->run();
  const auto states = rig.states();
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states.front(), (Report{"running", "托管 · 银行存储…"}));
  // The step itself ran: no screen here shows the value-event entry, so it
  // ends on its own terms, a day with nothing to do.
  EXPECT_EQ(states.back().state, "done");
  EXPECT_NE(states.back().text.find("银行：未确认活动入口或页面"), std::string::npos) << states.back().text;
  EXPECT_EQ(states.back().text.find("附加任务没有可用的函数"), std::string::npos) << states.back().text;
}

TEST(SimpleTasks, LoginElsewhereReplacesAFailureText) {
  struct Case {
    bool ok;
    bool kicked;
    const char* text;
  };
  for (const Case& c : {Case{false, true, "账号在其他设备登录，已被强制下线"}, Case{false, false, "商人没来"},
                        Case{true, true, "商人没来"}}) {
    RunRig rig("shopbuy");
    rig.s->result.kicked_offline = c.kicked;
    rig.s->answers["market_runner_daily"] = [&] { return common::TaskResult{c.ok, "商人没来"}; };
    rig.s->run();
    EXPECT_EQ(rig.states(),
              (std::vector<Report>{{"running", "托管 · 游荡刷高迁…"}, {c.ok ? "done" : "error", c.text}}));
    EXPECT_EQ(rig.logs(), std::vector<std::string>{c.text});
  }
}

// The chests' own mode and the chores of a mode of their own keep their
// message; the simple chore's key says the account was logged in elsewhere.
TEST(SimpleTasks, OnlyTheSimpleChoresSayTheAccountWasLoggedInElsewhere) {
  struct Case {
    const char* mode;
    const char* key;
    const char* text;
  };
  for (const Case& c :
       {Case{"achest", "achest", "账号在其他设备登录，已被强制下线"}, Case{"chests", "achest", "宝箱没开"},
        Case{"daily", "daily", "宝箱没开"}, Case{"claim", "explore", "宝箱没开"}}) {
    RunRig rig(c.mode);
    rig.s->result.kicked_offline = true;
    rig.s->chores[c.key] = [] { return ChoreOutcome(common::TaskResult{false, "宝箱没开"}); };
    rig.s->run();
    EXPECT_EQ(rig.final_state(), (Report{"error", c.text})) << c.mode;
  }
}

// Through the session's own task table: a picture the program does not have
// finds nothing. No line of its own names it, and a step that fails before
// the picture decides anything ends with its own failure (here: no town
// navigator, no sidebar entry), naming no picture.
TEST(SimpleTasks, AMissingPictureFindsNothingAndAnEarlierFailureStandsAsItIs) {
  const PictureShelf none;
  struct Case {
    const char* mode;
    const char* result;
  } cases[] = {
      {"feast", "丰盛的招待：建筑导航：城镇导航未安装，无法进入城镇建筑"},
      {"call", "战火的呼唤：侧栏未找到盾兵"},
  };
  for (const Case& c : cases) {
    RunRig rig(c.mode);
    rig.s->run();
    for (const std::string& line : rig.logs())
      EXPECT_EQ(line.find("缺少图片"), std::string::npos) << c.mode << ": " << line;
    EXPECT_EQ(rig.final_state(), (Report{"error", c.result})) << c.mode;
  }
}

TEST(SimpleTasks, PetTreasureGoesHomeAfterwards) {
  struct Case {
    bool ok;
    bool home;     // the home screen can be reached
    bool stamina;  // the stamina is read before the report
  };
  // A success goes home before its report, a failure after it.
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    RunRig rig("pet");
    if (!c.home) {
      rig.script.screen("maintenance", {{"服务器维护中", 0.5, 0.5}});
      rig.script.start("maintenance");
    } else {
      rig.script.screen("treasure", {{"宠物寻宝", 0.5, 0.1}});
      rig.script.on_key("treasure", "esc", "home");
      rig.script.start("treasure");
    }
    std::string screen_at_report;
    rig.s->on_state = [&](RunState st, const std::string& t) {
      rig.reports.push_back({std::string(run_state_name(st)), t});
      if (st != RunState::running) screen_at_report = rig.script.current();
    };
    rig.s->chores["pet"] = [&] { return common::TaskResult{c.ok, "宠物寻宝：完成"}; };
    rig.s->run();
    ASSERT_TRUE(rig.final_state());
    EXPECT_EQ(rig.final_state()->state, c.ok ? "done" : "error");
    EXPECT_EQ(rig.called("read_home_stamina"), c.stamina ? 1 : 0);
    if (c.home) {
      EXPECT_EQ(screen_at_report, c.ok ? "home" : "treasure");
      EXPECT_EQ(rig.script.current(), "home");
    }
  }
}

TEST(SimpleTasks, AFailureOnTheWayHomeAfterTheReportIsOnlyLogged) {
  RunRig rig("pet");
  rig.script.screen("treasure", {{"宠物寻宝", 0.5, 0.1}});
  rig.script.start("treasure");
  rig.s->on_state = [&](RunState st, const std::string& t) {
    rig.reports.push_back({std::string(run_state_name(st)), t});
    if (st == RunState::error)
      rig.channel->set_frame_source([]() -> std::optional<common::Frame> { throw std::runtime_error("截图失败"); });
  };
  rig.s->chores["pet"] = [] { return common::TaskResult{false, "宠物寻宝：没找到入口"}; };
  rig.s->run();
  EXPECT_EQ(rig.finals(), 1);
  EXPECT_EQ(rig.final_state(), (Report{"error", "宠物寻宝：没找到入口"}));
  EXPECT_EQ(rig.logs().back(), "出错: 截图失败");
  EXPECT_EQ(rig.channel->closes, 1);
}

// The cave sweep through the run: a sidebar without the sweep's entry is a
// skip the run reports as done; stopped on the way to the sidebar, the sweep
// fails with that same reason, which the run logs, and no final state
// follows (the session thread says afterwards that the run stopped).
TEST(SimpleTasks, AChoreStoppedOnItsWayLogsItsOwnReasonAndReportsNothingMore) {
  const std::string skip = "地心探险：侧栏未确认可扫荡入口，跳过";
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    RunRig rig("cave");
    rig.script.on_enter([&](const std::string& screen) {
      if (stopped && screen == testkit::SidebarModel::page_screen("town", 0)) rig.s->stop();
    });
    rig.s->run();
    const std::vector<std::string> logs = rig.logs();
    if (stopped) {
      EXPECT_EQ(rig.states(), (std::vector<Report>{{"running", "托管 · 地心探险…"}}));
    } else {
      EXPECT_EQ(rig.final_state(), (Report{"done", skip}));
    }
    EXPECT_EQ(rig.finals(), stopped ? 0 : 1);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), skip), 1);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "已停止"), 0);
    EXPECT_EQ(rig.channel->closes, 1);
  }
}

// A step that comes back once the user stopped the run: its own message is
// logged once, as any step's; a failure then reports no final state, a
// success is done. Unstopped, the same failure is the run's error. Every mode
// of a chore, of the table or of its own, and the modes that finish one call.
TEST(StoppedRuns, AFailureThatCameBackAfterTheStopIsLoggedAndReportsNoFinalState) {
  struct Case {
    const char* mode;
    common::TaskResult step;
  } cases[] = {
      {"cave", {false, "地心探险：已确认 1 个扫荡奖励，后续画面未确认，停止本轮"}},
      {"shopbuy", {false, "游荡商人：没找到商人"}},
      {"shopbuy", {true, "游荡商人：已购买 2 件"}},
      {"achest", {false, "联盟宝箱：没进入宝箱页"}},
      {"chests", {false, "联盟宝箱：没进入宝箱页"}},
      {"pet", {false, "宠物寻宝：没找到入口"}},
      {"claim", {false, "探险收益：没有可领取"}},
      {"petskill", {false, "宠物技能已停止"}},
      {"petskill", {false, "宠物技能点击失败或已停止"}},
      {"daily", {false, "没回到玩家主界面"}},
      {"beast", {false, "每日巨兽：体力不足"}},
      {"intel", {false, "情报：没打开情报地图"}},
      {"donate", {false, "联盟捐献：没找到推荐科技"}},
      {"donate", {true, "联盟捐献：已捐 20 次"}},
      {"shield", {false, "自动开罩：已停止"}},
      {"shield", {false, "自动开罩：点击坐标失败"}},
      {"all", {false, "部分步骤未完成: 资源总览、队列、每日任务扫描"}},
      {"all", {true, "账号状态扫描完成，已返回主界面"}},
      {"no_such_mode", {false, "部分步骤未完成: 队列"}},
  };
  for (const Case& c : cases) {
    for (bool stopped : {false, true}) {
      SCOPED_TRACE(std::string(c.mode) + ": " + c.step.message + (stopped ? " (stopped)" : ""));
      RunRig rig(c.mode);
      const auto step = [&] {
        if (stopped) rig.s->stop();
        return c.step;
      };
      for (const char* name : {"market_runner_daily", "use_pet_skills", "claim_explore", "claim_daily_rewards",
                               "daily_beast", "auto_shield", "_scan_account"})
        rig.s->answers[name] = step;
      for (const char* key : {"cave", "achest", "pet", "intel", "donate"})
        rig.s->chores[key] = [&] { return ChoreOutcome(step()); };
      // The donation's claim afterwards is a step of its own.
      if (std::string(c.mode) == "donate")
        rig.s->answers["claim_daily_rewards"] = [] { return common::TaskResult{true, "每日奖励：已领取"}; };
      rig.s->run();
      if (stopped && !c.step.ok) {
        EXPECT_EQ(rig.finals(), 0);
        for (const Report& r : rig.states()) EXPECT_EQ(r.state, "running") << r.text;
      } else {
        EXPECT_EQ(rig.final_state(), (Report{c.step.ok ? "done" : "error", c.step.message}));
        EXPECT_EQ(rig.finals(), 1);
      }
      const std::vector<std::string> logs = rig.logs();
      EXPECT_EQ(std::count(logs.begin(), logs.end(), c.step.message), 1);
      EXPECT_EQ(std::count(logs.begin(), logs.end(), "已停止"), 0);
      EXPECT_EQ(rig.channel->closes, 1);
      EXPECT_FALSE(rig.s->result.deferred_until);
    }
  }
}

TEST(FollowUps, BeastPublishesTheMarchCountWhenHome) {
  struct Case {
    bool stopped;
    bool kicked;
    common::TaskResult chore;
  } cases[] = {
      {false, false, {false, "每日巨兽：体力不足"}},
      // Stopped after the rallies: the chore's own message; a success is
      // done, a failure reports nothing more.
      {true, false, {false, "每日巨兽：已停止(本次发起 1 次)"}},
      {true, false, {true, "每日巨兽：体力不足"}},
      {true, false, {false, "每日巨兽：体力不足"}},
      {true, true, {false, "每日巨兽：体力不足"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chore.message + (c.stopped ? " stopped" : ""));
    RunRig rig("beast");
    rig.script.screen("maintenance", {{"服务器维护中", 0.5, 0.5}});
    rig.s->answers["daily_beast"] = [&] {
      if (c.stopped) rig.s->stop();
      rig.s->result.kicked_offline = c.kicked;
      return c.chore;
    };
    rig.s->run();
    if (c.stopped && !c.chore.ok) {
      EXPECT_EQ(rig.states(), (std::vector<Report>{{"running", "每日巨兽 · 集结冰原巨兽…"}}));
    } else {
      EXPECT_EQ(rig.final_state(), (Report{c.chore.ok ? "done" : "error", c.chore.message}));
      EXPECT_EQ(rig.finals(), 1);
    }
    // The chore's message is logged once.
    const std::vector<std::string> logs = rig.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), c.chore.message), 1);
    EXPECT_EQ(rig.called("read_home_stamina"), 0);
    // Stopped: no way home, so no frame of the home screen was read again.
    EXPECT_EQ(rig.script.reads_of("home") > 0, !c.stopped);
  }
}

// A failure the chore gave before the stop stays the run's error, also when
// the stop comes during its follow-up; one it gave once stopped reports no
// final state.
TEST(FollowUps, AStopDuringTheFollowUpKeepsTheChoresEarlierFailure) {
  for (bool stop_in_chore : {false, true}) {
    SCOPED_TRACE(stop_in_chore);
    RunRig rig("beast");
    rig.s->answers["daily_beast"] = [&] {
      rig.s->result.beast_result = SessionResult::BeastResult{1, "stamina"};
      if (stop_in_chore) rig.s->stop();
      return common::TaskResult{false, "每日巨兽：体力不足"};
    };
    rig.s->on_stamina = [&] { rig.s->stop(); };
    rig.s->run();
    if (stop_in_chore) {
      EXPECT_EQ(rig.finals(), 0);
    } else {
      EXPECT_EQ(rig.final_state(), (Report{"error", "每日巨兽：体力不足"}));
      EXPECT_EQ(rig.finals(), 1);
    }
    EXPECT_TRUE(rig.s->cancelled.load());
    const std::vector<std::string> logs = rig.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "每日巨兽：体力不足"), 1);
    // The follow-up went home and read the stamina only where no stop came first.
    EXPECT_EQ(rig.called("read_home_stamina"), stop_in_chore ? 0 : 1);
  }
}

TEST(FollowUps, BeastReadsTheStaminaOnlyAfterLaunchingRallies) {
  struct Case {
    std::optional<SessionResult::BeastResult> record;
    int stamina_reads;
  };
  for (const Case& c : {Case{std::nullopt, 0}, Case{SessionResult::BeastResult{0, "stamina"}, 0},
                        Case{SessionResult::BeastResult{2, "done"}, 1}}) {
    RunRig rig("beast");
    rig.s->answers["daily_beast"] = [&] {
      rig.s->result.beast_result = c.record;
      return common::TaskResult{true, "每日巨兽：完成"};
    };
    rig.s->run();
    EXPECT_EQ(rig.final_state(), (Report{"done", "每日巨兽：完成"}));
    EXPECT_EQ(rig.called("read_home_stamina"), c.stamina_reads) << (c.record ? c.record->launched : -1);
  }
}

TEST(FollowUps, SidebarReadsTheWildTabAloneForAnEmptyPageSet) {
  struct Case {
    std::optional<std::set<PageTag>> pages;
    bool town_read;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{std::set<PageTag>{}, false},
                        Case{std::set<PageTag>{PageTag::pair("town", 0)}, true}}) {
    RunRig rig("sidebar");
    rig.s->options.recheck_pages = c.pages;
    rig.s->run();
    ASSERT_TRUE(rig.final_state());
    EXPECT_EQ(rig.final_state()->state, "done");
    EXPECT_EQ(rig.called("read_home_stamina"), 1);
    const std::string town = c.town_read ? "1" : "0";
    EXPECT_EQ(rig.final_state()->text.rfind("侧边栏复扫完成：城镇 " + town + " 项 / 野外 ", 0), 0u)
        << rig.final_state()->text;
  }
}

TEST(FollowUps, ASidebarRescanThatReadNothingIsNoSuccess) {
  struct Case {
    bool town;
    bool wild;
    std::string state;
  };
  for (const Case& c : {Case{false, false, "error"}, Case{true, false, "done"}, Case{false, true, "done"}}) {
    testkit::SidebarModel m = RunRig::one_row_each();
    if (!c.town) m.pages["town"] = {{}};
    if (!c.wild) m.wild = {{"行军队列 0/3", 0.09, 0.25}};
    RunRig rig("sidebar", m);
    rig.s->run();
    ASSERT_TRUE(rig.final_state());
    EXPECT_EQ(rig.final_state()->state, c.state) << c.town << c.wild << rig.final_state()->text;
    EXPECT_EQ(rig.final_state()->text.rfind("侧边栏复扫完成：城镇 " + std::string(c.town ? "1" : "0") + " 项", 0), 0u)
        << rig.final_state()->text;
  }
}

TEST(FollowUps, IntelKeepsTheScreenOfItsFailure) {
  for (bool kept_before : {false, true}) {
    RunRig rig("intel");
    rig.script.screen("intel_map", {{"情报", 0.5, 0.1}});
    rig.script.on_key("intel_map", "esc", "home");
    rig.script.start("intel_map");
    if (kept_before) rig.s->result._error_snapshot = ErrorSnapshot{};
    rig.s->chores["intel"] = [&] {
      rig.s->ocr();
      return common::TaskResult{false, "情报：没找到任务"};
    };
    rig.s->run();
    EXPECT_EQ(rig.final_state(), (Report{"error", "情报：没找到任务"}));
    ASSERT_TRUE(rig.s->result._error_snapshot);
    EXPECT_EQ(rig.s->result._error_snapshot->lines.empty(), kept_before);
    EXPECT_EQ(rig.called("read_home_stamina"), 1);
  }
}

TEST(FollowUps, DonationClaimsAfterwardsAndKeepsItsOwnResult) {
  struct Case {
    bool stopped;
    bool claim_ok;
  };
  for (const Case& c : {Case{false, true}, Case{false, false}, Case{true, false}}) {
    RunRig rig("donate");
    rig.s->chores["donate"] = [&] {
      if (c.stopped) rig.s->stop();
      return common::TaskResult{true, "联盟捐献：已捐 20 次"};
    };
    rig.s->answers["claim_daily_rewards"] = [&] { return common::TaskResult{c.claim_ok, "每日奖励：读取失败"}; };
    rig.s->run();
    EXPECT_EQ(rig.final_state(), (Report{"done", "联盟捐献：已捐 20 次"}));
    EXPECT_EQ(rig.called("claim_daily_rewards"), c.stopped ? 0 : 1);
    const bool cleared = !c.stopped && !c.claim_ok;
    EXPECT_EQ(rig.tasks.size(), cleared ? 1u : 0u);
    const auto logs = rig.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "捐献后每日任务读取失败，清除旧任务进度，等待下次全量扫描"),
              cleared ? 1 : 0);
  }
}

// What a chore reports is carried in the session's result; a run that
// reports nothing leaves no report of an earlier run behind.
TEST(TaskRows, TheChoresReportIsCarriedInTheResult) {
  RunRig rig("lab");
  rig.s->chores["lab"] = [] { return ChoreOutcome{{true, "炼晶实验室：已提炼 2 次"}, DailyTally{true, 2}}; };
  rig.s->run();
  EXPECT_EQ(rig.s->result.chore_report, ChoreReport(DailyTally{true, 2}));
  rig.s->chores["lab"] = [] { return common::TaskResult{false, "炼晶实验室：没找到入口"}; };
  rig.s->run();
  EXPECT_EQ(rig.s->result.chore_report, ChoreReport{});
  // A chore's tally, returned with its result, is its report.
  rig.s->chores["lab"] = [] { return Tallied<DailyTally>{true, "炼晶实验室：已提炼 1 次", {false, 1}}; };
  rig.s->run();
  EXPECT_EQ(rig.s->result.chore_report, ChoreReport(DailyTally{false, 1}));
  EXPECT_EQ(rig.logs().back(), "炼晶实验室：已提炼 1 次");
}

}  // namespace
}  // namespace autopilot::test

namespace autopilot::test {
namespace {

// Each key's run reaches its own chore: with nothing to find on the home
// screen (and a town navigator that reaches no building) every chore ends
// with a result of its own, and the key's run reports that one.
TEST(SimpleTasks, EachKeyRunsItsOwnChore) {
  struct NoBuilding : TownRouter {
    std::pair<bool, std::string> go(const std::string& key) override { return {false, "未到达 " + key}; }
    std::pair<std::optional<common::FracPoint>, std::string> locate(const std::string& key) override {
      return {std::nullopt, "未找到 " + key};
    }
  };
  struct RouterScope {
    TownRouterMaker before = set_town_router_maker([](TownRouterHooks) { return std::make_unique<NoBuilding>(); });
    ~RouterScope() { set_town_router_maker(std::move(before)); }
  } router;
  const std::pair<const char*, Report> rows[] = {
      {"lab", {"error", "未到达 炼晶实验室"}},
      {"arena", {"error", "竞技场：没打开任务界面"}},
      {"feast", {"error", "丰盛的招待：未找到 仓库"}},
      {"academy", {"error", "未到达 战争学院"}},
      {"gifts", {"error", "统帅礼包：页面未确认，请查看日志"}},
      {"shop", {"error", "储值中心宝箱：页面未确认，请查看日志"}},
      {"achest", {"error", "联盟宝箱：没进入联盟页"}},
      {"aincent", {"error", "联盟激励：没进入联盟页"}},
      {"autojoin", {"error", "自动加入集结：没进入联盟页"}},
      {"call", {"error", "战火的呼唤：侧栏未找到盾兵"}},
      {"snow", {"error", "未定位侧栏雪原游历入口（可能次数未满）"}},
      {"tree", {"error", "侧栏未确认生命之树已满，跳过收集"}},
      {"recruit", {"error", "未定位侧边栏免费招募入口，本轮不消耗道具"}},
      {"supply", {"done", "侧栏已没有仓库补给入口（今日次数已领完），无需处理"}},
      {"dawn", {"error", "未定位可领取的晨曦回礼"}},
      {"journey", {"done", "游历免费补给：侧边栏未见条目，本周期已领完"}},
      {"bank", {"done", "银行：未确认活动入口或页面"}},
      {"bullseye", {"done", "正中靶心：未确认活动入口或页面"}},
      {"logingift", {"done", "登录好礼：主界面右侧未出现入口，今日已领完"}},
      {"cave", {"done", "地心探险：侧栏未确认可扫荡入口，跳过"}},
      {"train", {"error", "侧边栏未找到所选兵营入口"}},
      {"pet", {"done", "侧栏已没有宠物寻宝入口（次数用完且宝箱已领完），无需处理"}},
      // The merchant run is the session's own; the rig answers it.
      {"shopbuy", {"error", "market_runner_daily 未设置"}},
  };
  for (const auto& [key, outcome] : rows) {
    RunRig rig(key);
    rig.s->run();
    EXPECT_EQ(rig.final_state(), outcome) << key;
  }
}

TEST(SimpleTasks, EachKeyRunsUnderItsOwnLabel) {
  const std::pair<const char*, const char*> rows[] = {
      {"lab", "炼晶实验室"},        {"arena", "竞技场"},      {"feast", "丰盛的招待"},   {"academy", "战争学院"},
      {"gifts", "统帅礼包"},        {"shop", "储值中心宝箱"}, {"achest", "联盟宝箱"},    {"aincent", "联盟激励"},
      {"autojoin", "自动加入集结"}, {"call", "战火的呼唤"},   {"snow", "雪原游历"},      {"tree", "生命之树收集"},
      {"recruit", "免费招募"},      {"supply", "仓库补给"},   {"dawn", "晨曦回礼"},      {"journey", "游历免费补给"},
      {"bank", "银行存储"},         {"bullseye", "正中靶心"}, {"logingift", "登录好礼"}, {"cave", "地心探险"},
      {"train", "士兵领取与训练"},  {"pet", "宠物寻宝"},      {"shopbuy", "游荡刷高迁"},
  };
  for (const auto& [key, label] : rows) {
    RunRig rig(key);
    rig.s->chores[key] = [] { return common::TaskResult{true, "完成"}; };
    rig.s->run();
    const auto states = rig.states();
    ASSERT_FALSE(states.empty()) << key;
    EXPECT_EQ(states.front(), (Report{"running", std::string("托管 · ") + label + "…"})) << key;
    EXPECT_EQ(rig.called(key), 1) << key;
    EXPECT_EQ(rig.final_state(), (Report{"done", "完成"})) << key;
  }
}

}  // namespace
}  // namespace autopilot::test
