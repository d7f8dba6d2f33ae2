#include <gtest/gtest.h>

#include <functional>

#include "books_fixture.h"

namespace frontdesk::hosting::test {
namespace {

std::vector<std::string> labels(const std::vector<HostingController::Alarm>& alarms) {
  std::vector<std::string> out;
  for (const auto& a : alarms) out.push_back(a.first);
  return out;
}

TEST_F(BooksTest, TimedItemsFollowTheSwitchesAndTheMiningTab) {
  c.ctx().host_town = {item("", "联盟捐献", ""), item("探险", "挂机收益", ""), item("", "地心探险", ""),
                       item("", "城墙", "")};
  c.ctx().host_wild = {item("", "采集", "")};
  EXPECT_EQ(c.planning._timed_sidebar_items().size(), 4u);
  c.skipped = {"explore"};
  EXPECT_EQ(c.planning._timed_sidebar_items().size(), 3u);
  c.enabled = {"mining"};
  const auto items = c.planning._timed_sidebar_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "地心探险");
}

TEST_F(BooksTest, WithPresetsTheItemsOfASwitchedOffTaskNoLongerCount) {
  c.ctx().host_town = {item("", "地心探险", "01:00:00"), item("", "竞技场", "00:10:00"), item("", "城墙", "")};
  c.enabled = {"arena"};
  EXPECT_EQ(c.planning._timed_sidebar_items().size(), 3u) << "without presets a switch alone drops nothing";
  auto shared = std::make_shared<SharedPresets>();
  shared->store.hosting_presets = Json::array({Json{{"id", "p1"}, {"name", "默认"}}});
  c.presets = shared;
  const auto items = c.planning._timed_sidebar_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "竞技场");
  EXPECT_EQ(items[1].name, "城墙");
}

TEST_F(BooksTest, ExpiredDeadlinesAndTimersAreDroppedAfterTwoSeconds) {
  autopilot::QueueItem a = item("", "城墙", "");
  a._deadline = now() - 2;
  autopilot::QueueItem b = item("", "科技", "");
  b._deadline = now() - 1.5;
  c.ctx().host_town = {a, b};
  c.ctx()._training_timers = {{"盾兵", now() - 3}, {"射手", now() + 10}};
  c.planning._drop_expired_item_deadlines();
  EXPECT_FALSE(c.ctx().host_town[0]._deadline);
  EXPECT_TRUE(c.ctx().host_town[1]._deadline);
  EXPECT_EQ(c.ctx()._training_timers.size(), 1u);
  EXPECT_FALSE(c.ctx().host_daily_progress.contains("recruit_timers"));
  // The recruit timers of the progress go the same way.
  c.ctx().host_daily_progress["recruit_timers"] = Json{{"a", now() - 2}, {"b", now() - 1.5}};
  c.planning._drop_expired_item_deadlines();
  EXPECT_EQ(c.ctx().host_daily_progress["recruit_timers"], (Json{{"b", now() - 1.5}}));
}

TEST_F(BooksTest, TasksDoneInTheirPeriodWakeAtTheNextRefresh) {
  c.enabled = {"intel", "journey", "feast", "autojoin", "beast", "shopbuy"};
  at(7, 59, 30);
  auto& x = c.ctx();
  x.completed["intel"] = c.engine()._eval_slot("_intel_refresh_slot", now());
  x.completed["journey"] = c.engine()._eval_slot("_journey_refresh_slot", now());
  x.completed["feast"] = c.engine()._feast_active_slot(now());
  x.completed["autojoin"] = c.engine()._autojoin_day(now());
  x.completed["beast"] = c.engine()._eval_slot("_call_day", now());
  x.completed["shopbuy"] = c.engine()._eval_slot("_call_day", now());
  const auto alarms = c.planning._slot_alarms(now());
  EXPECT_EQ(labels(alarms), (std::vector<std::string>{"情报刷新", "游历补给刷新", "丰盛的招待刷新", "自动加入集结刷新",
                                                      "每日巨兽刷新", "游荡刷高迁刷新"}));
  EXPECT_EQ(alarms[0].second, testkit::local_at(2025, 3, 10, 8, 2));
  EXPECT_EQ(alarms[2].second, testkit::local_at(2025, 3, 10, 12, 2));
  EXPECT_EQ(alarms[3].second, testkit::local_at(2025, 3, 11, 0, 2));
  at(8, 2, 30);
  EXPECT_EQ(labels(c.planning._slot_alarms(now())).front(), "丰盛的招待刷新") << "intel and journey refreshed at 08:02";
  c.enabled = {};
  EXPECT_TRUE(c.planning._slot_alarms(now()).empty());
}

TEST_F(BooksTest, StandbyNeedsNothingDueAndMiningOut) {
  auto& x = c.ctx();
  x._needs_scan = false;
  EXPECT_TRUE(c.planning._in_standby(now()));
  x._account_blocked = true;
  EXPECT_FALSE(c.planning._in_standby(now()));
  x._account_blocked = false;
  c.enabled = {"intel"};
  EXPECT_FALSE(c.planning._in_standby(now()));
  x.host_daily_progress["stamina_wait_until"] = now() + 600;
  EXPECT_TRUE(c.planning._in_standby(now())) << "intel waits for stamina anyway";
  c.enabled = {"mining"};
  EXPECT_FALSE(c.planning._in_standby(now())) << "no mining worker";
  x._hosting_miner = std::make_shared<int>(1);
  c.mining.read_miner = [](const std::shared_ptr<void>&) {
    MiningLink::MinerFacts f;
    f.queue_full = true;
    return f;
  };
  x._retry_at["mining"] = now();
  EXPECT_FALSE(c.planning._in_standby(now()));
  x._retry_at["mining"] = now() + 1;
  EXPECT_TRUE(c.planning._in_standby(now()));
  c.enabled = {"daily"};
  x._pending_tasks = {"daily", "explore"};
  EXPECT_FALSE(c.planning._in_standby(now()));
  x._retry_at["daily"] = now() + 5;
  EXPECT_TRUE(c.planning._in_standby(now()));
  c.enabled = {"daily", "explore"};
  x._retry_at["claim"] = now() + 5;
  EXPECT_TRUE(c.planning._in_standby(now())) << "explore waits on its claim mode";
}

TEST_F(BooksTest, TheSidebarRescanComesEveryTenMinutesOrHourlyInStandby) {
  EXPECT_TRUE(c._sidebar_scan_due(now()));
  c.ctx()._last_run["scan"] = now() - 599;
  EXPECT_FALSE(c._sidebar_scan_due(now()));
  c.ctx()._last_run["scan"] = now() - 600;
  EXPECT_FALSE(c.planning._in_standby(now()));
  EXPECT_TRUE(c._sidebar_scan_due(now()));
  c.ctx()._needs_scan = false;
  EXPECT_FALSE(c._sidebar_scan_due(now()));
  c.ctx()._last_run["scan"] = now() - 3600;
  EXPECT_TRUE(c._sidebar_scan_due(now()));
}

// The bear hunt's two alarms, the preparation ten minutes before the start
// and the rally twenty seconds before, only while the bear task is on.
TEST_F(BooksTest, TheBearHuntSetsItsTwoAlarmsOnlyWhileItsTaskIsOn) {
  at(19);
  const double start = testkit::local_at(2025, 3, 10, 20);
  c.books_root.bear_event = [start](double) {
    return BooksRoot::BearEvent{std::nullopt, "2025-03-10", start, start + 1800};
  };
  c.ctx()._last_run["scan"] = now();
  auto has = [&](const std::string& label, double at) {
    for (const auto& a : c.planning._standby_alarms(now()))
      if (a.first == label && a.second == at) return true;
    return false;
  };
  c.enabled = {"bear"};
  EXPECT_TRUE(has("打熊准备", start - 600));
  EXPECT_TRUE(has("打熊低保", start - 20));
  c.enabled.clear();
  EXPECT_FALSE(has("打熊准备", start - 600));
  EXPECT_FALSE(has("打熊低保", start - 20));
}

TEST_F(BooksTest, AlarmsOfOneLabelWithinAMinuteCountOnce) {
  c.enabled = {"explore"};
  auto& x = c.ctx();
  x._last_run["scan"] = now() - 3600;
  x._explore_claimed_at = now() + 100 - HostingController::EXPLORE_CYCLE;
  x._retry_at["claim"] = now() + 130;
  EXPECT_EQ(c.planning._standby_alarms(now()), (std::vector<HostingController::Alarm>{{"探险领取", now() + 100}}));
  x._retry_at["claim"] = now() + 190;
  EXPECT_EQ(c.planning._standby_alarms(now()).size(), 2u);
  // Three alarms of one label at t, t+40 and t+80 give t and t+80.
  Books same;
  same.host(acc);
  same.ctx()._last_run["scan"] = now() - 3600;
  same.ctx()._training_timers = {{"盾兵", now() + 100}};
  same.ctx().host_daily_progress["recruit_timers"] = Json{{"盾兵", now() + 140}};
  same.ctx().host_town = {item("", "盾兵", "")};
  same.ctx().host_town[0]._deadline = now() + 180;
  same.enabled = {"train", "recruit"};
  EXPECT_EQ(same.planning._standby_alarms(now()),
            (std::vector<HostingController::Alarm>{{"盾兵", now() + 100}, {"盾兵", now() + 180}}));
}

// A training and its sidebar entry end together: the training timer is
// named for its troop, the entry for its title (its group and name), and
// the two labels differ, so both stand in the list.
TEST_F(BooksTest, ATrainingAndItsSidebarEntryAreTwoAlarms) {
  c.enabled = {"train"};
  auto& x = c.ctx();
  x._last_run["scan"] = now() - 60;
  x._training_timers = {{"盾兵", now() + 600}};
  x.host_town = {item("建筑队列", "盾兵", "训练中 00:10:00")};
  x.host_town[0]._deadline = now() + 600;
  const auto alarms = c.planning._standby_alarms(now());
  ASSERT_GE(alarms.size(), 2u);
  EXPECT_EQ(alarms[0], (HostingController::Alarm{"盾兵", now() + 600}));
  EXPECT_EQ(alarms[1], (HostingController::Alarm{"建筑队列盾兵", now() + 600}));
}

// The stamina wait is named after the feast that brings stamina back, and
// only while a task that waits for stamina is on.
TEST_F(BooksTest, TheStaminaWaitAlarmIsNamedAfterTheFeast) {
  c.enabled = {"intel"};
  c.ctx().host_daily_progress["stamina_wait_until"] = now() + 500;
  const auto alarms = c.planning._standby_alarms(now());
  ASSERT_FALSE(alarms.empty());
  EXPECT_EQ(alarms.front(), (HostingController::Alarm{"丰盛的招待", now() + 500}));
  c.enabled = {"daily"};
  for (const auto& a : c.planning._standby_alarms(now())) EXPECT_NE(a.first, "丰盛的招待");
}

TEST_F(BooksTest, RetryAlarmsUseTheAlarmLabelsAndSkipSkippedTasks) {
  auto& x = c.ctx();
  x._retry_at = {{"intel", now() + 100}, {"odd", now() + 200}, {"arena", now() + 300}, {"done", 0}};
  c.skipped = {"arena"};
  EXPECT_EQ(labels(c.planning._standby_alarms(now())), (std::vector<std::string>{"情报重试", "odd", "保底复扫"}));
  EXPECT_EQ(c.planning._standby_alarms(now()).back().second, now() + 3600);
}

// Alarms of one time come in the order they were gathered: the sidebar's
// countdowns, then the retries in the order each was first set, then the
// fixed-time refreshes.
TEST_F(BooksTest, AlarmsOfOneTimeKeepTheirGatheringOrderAndRetriesTheOrderTheyWereSet) {
  using Step = std::function<void(rota_engine::RetryTimes&, double)>;
  const Step mining = [](rota_engine::RetryTimes& r, double t) { r["mining"] = t; };
  const Step arena = [](rota_engine::RetryTimes& r, double t) { r["arena"] = t; };
  const Step mining_again = [](rota_engine::RetryTimes& r, double t) {
    r.erase("mining");
    r["mining"] = t;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> retries;
  } cases[] = {
      {"mining set first", {mining, arena}, {"采矿复查", "竞技场"}},
      {"arena set first", {arena, mining}, {"竞技场", "采矿复查"}},
      {"a retry set again keeps its place", {mining, arena, mining}, {"采矿复查", "竞技场"}},
      {"a retry cleared and set again goes last", {mining, arena, mining_again}, {"竞技场", "采矿复查"}},
  };
  at(7, 0);
  const double due = testkit::local_at(2025, 3, 10, 8, 2);
  for (const auto& k : cases) {
    Books b;
    b.host(acc);
    b.enabled = {"intel"};
    b.ctx().completed["intel"] = b.engine()._eval_slot("_intel_refresh_slot", now());
    b.ctx().host_town = {item("", "城墙", "")};
    b.ctx().host_town[0]._deadline = due;
    for (const auto& step : k.steps) step(b.ctx()._retry_at, due);
    std::vector<std::string> at_due;
    for (const auto& [label, t] : b.planning._standby_alarms(now()))
      if (t == due) at_due.push_back(label);
    std::vector<std::string> expected{"城墙"};
    expected.insert(expected.end(), k.retries.begin(), k.retries.end());
    expected.push_back("情报刷新");
    EXPECT_EQ(at_due, expected) << k.what;
  }
}

TEST_F(BooksTest, TheStandbyNoteShowsTheNextAlarmAndLogsOnlyWhenTheLabelsChange) {
  c.ctx()._needs_scan = false;
  c.ctx()._last_run["scan"] = now();
  c.ctx()._retry_at = {{"intel", now() + 1800}};
  c._note_standby(now());
  EXPECT_EQ(c.ctx()._idle_until, now() + 1800);
  EXPECT_EQ(c.ctx().host_msg, "待机 · 12:30 情报重试");
  EXPECT_EQ(c.lines(), std::vector<std::string>{"进入待机，闹钟：12:30 情报重试；13:00 保底复扫"});
  clock->advance(60);
  c._note_standby(now());
  EXPECT_EQ(c.lines().size(), 1u);
  c.ctx().host_state = autopilot::RunState::running;
  c.ctx()._retry_at = {{"intel", now() + 600}};
  c._note_standby(now());
  EXPECT_EQ(c.ctx()._idle_until, now() + 600);
  EXPECT_EQ(c.ctx().host_msg, "待机 · 12:30 情报重试");
  c.ctx()._needs_scan = true;
  c.ctx()._idle_until = 5;
  c._note_standby(now());
  EXPECT_EQ(c.ctx()._idle_until, 5);
}

// Seven alarms: the status names the first, the line lists the first six,
// and only the first four labels decide whether a new line is written.
TEST_F(BooksTest, TheStandbyLineListsSixAlarmsAndChangesWithTheFirstFourLabels) {
  c.ctx()._needs_scan = false;
  c.ctx()._last_run["scan"] = now();
  auto set = [&](const std::vector<std::string>& keys) {
    c.ctx()._retry_at.clear();
    for (std::size_t i = 0; i < keys.size(); ++i)
      c.ctx()._retry_at[keys[i]] = now() + 120.0 * static_cast<double>(i + 1);
  };
  set({"a1", "a2", "a3", "a4", "a5", "a6", "a7"});
  c._note_standby(now());
  EXPECT_EQ(c.ctx().host_msg, "待机 · 12:02 a1");
  EXPECT_EQ(c.lines(),
            std::vector<std::string>{"进入待机，闹钟：12:02 a1；12:04 a2；12:06 a3；12:08 a4；12:10 a5；12:12 a6"});
  set({"a1", "a2", "a3", "a4", "b5", "b6", "b7"});
  c._note_standby(now());
  EXPECT_EQ(c.lines().size(), 1u) << "the fifth label alone changed";
  set({"a1", "a2", "a3", "b4", "b5", "b6", "b7"});
  c._note_standby(now());
  ASSERT_EQ(c.lines().size(), 2u);
  EXPECT_EQ(c.lines().back(), "进入待机，闹钟：12:02 a1；12:04 a2；12:06 a3；12:08 b4；12:10 b5；12:12 b6");
}

// The dispatch plans each account every 400 ms: its sidebar due check and
// its standby note both ask whether the account waits, on the facts the
// pass built, unless the pass changed the account's list.
TEST_F(BooksTest, ADispatchPassWorksOutItsFactsAndStandbyOnce) {
  auto& x = c.ctx();
  x._needs_scan = false;
  x._last_run["scan"] = now() - 60;
  x._last_run["alliance_help"] = now();
  x._retry_at = {{"intel", now() + 1800}};
  struct Case {
    const char* what;
    std::vector<std::string> pending;
    int builds;
  } cases[] = {
      {"the pass left the list as it was", {}, 1},
      {"the pass dropped a key switched off", {"arena"}, 2},
  };
  for (const auto& k : cases) {
    x._pending_tasks = k.pending;
    x.host_msg.clear();
    c.stamina_checks = 0;
    EXPECT_EQ(c.engine()._plan_account_task(now(), false), std::nullopt) << k.what;
    EXPECT_EQ(c.stamina_checks, k.builds) << k.what;
    EXPECT_TRUE(x._pending_tasks.empty()) << k.what;
    EXPECT_EQ(x.host_msg, "待机 · 12:30 情报重试") << k.what;
    // Outside a pass each check builds its own.
    c.stamina_checks = 0;
    EXPECT_TRUE(c.planning._in_standby(now())) << k.what;
    EXPECT_TRUE(c.planning._in_standby(now())) << k.what;
    EXPECT_EQ(c.stamina_checks, 2) << k.what;
  }
  // With mining on the verdict reads the account's gathering worker: once a pass.
  c.enabled = {"mining"};
  x._retry_at["mining"] = now() + 1800;
  x._hosting_miner = std::make_shared<int>(0);
  int miner_reads = 0;
  c.mining.read_miner = [&](const std::shared_ptr<void>&) {
    ++miner_reads;
    MiningLink::MinerFacts f;
    f.queue_full = true;
    return f;
  };
  EXPECT_EQ(c.engine()._plan_account_task(now(), false), std::nullopt);
  EXPECT_EQ(miner_reads, 1);
  EXPECT_EQ(x.host_msg, "待机 · 12:30 情报重试");
  // A verdict never outlives its pass.
  x._needs_scan = true;
  EXPECT_EQ(c.engine()._plan_account_task(now(), false), std::optional(autopilot::Mode::all));
  EXPECT_FALSE(c.planning._in_standby(now()));
}

}  // namespace
}  // namespace frontdesk::hosting::test
