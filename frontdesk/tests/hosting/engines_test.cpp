#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/hosting/session_fixture.h"
#include "testing/wait.h"

namespace fdtest {
namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

AccountEntry entry(const char* label, long long hwnd) {
  return AccountEntry{label, std::string("窗口") + label, hwnd, "", "", ""};
}

class Engines : public ::testing::Test {
 protected:
  HostingRig rig;
  TestController page;
  std::vector<std::shared_ptr<TestController>> made;

  void SetUp() override {
    page.services = rig.services();
    page.pool.make_engine = [this](frontdesk::hosting::HostingServices s,
                                   std::shared_ptr<rota_engine::HostingLogs> logs) {
      auto e = std::make_shared<TestController>();
      e->services = std::move(s);
      e->host_logs = std::move(logs);
      made.push_back(e);
      return TestController::shared(e);
    };
    // Sessions end as soon as they start: a scan that finds nothing to do.
    rig.scripts["all"] = [](FakeSession& s) { s.report(autopilot::RunState::done, "ok"); };
  }
  void TearDown() override {
    page._stop();
    for (auto& e : made) EXPECT_TRUE(e->runner.stop_and_join(5));
  }
  // The fixture that holds an engine of the pool.
  TestController& made_for(const HostingController& engine) {
    for (auto& e : made)
      if (&e->controller == &engine) return *e;
    throw std::logic_error("not an engine of this test");
  }
  void host(std::vector<AccountEntry> entries) {
    for (auto& e : entries) page.accounts().push_back(e);
  }
  std::vector<std::string> logs() {
    auto [v, lines] = page.host_logs->snapshot(std::nullopt);
    (void)v;
    return lines.value_or(std::vector<std::string>{});
  }
};

TEST_F(Engines, OneEnginePerWindowKickedOneAfterAnother) {
  host({entry("A1", 100), entry("B1", 200), entry("A2", 100)});
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->accounts().size(), 2u);
  EXPECT_TRUE(has_line(logs(), "后台模式：2 个窗口同时托管，共 3 个账号/角色"));
  rig.scheduler->advance(499);
  EXPECT_FALSE(made[0]->_kicked.load());
  rig.scheduler->advance(1);
  EXPECT_TRUE(made[0]->_kicked.load());
  EXPECT_TRUE(made[0]->enabled_flag());
  EXPECT_FALSE(made[1]->_kicked.load());
  rig.scheduler->advance(2500);
  EXPECT_TRUE(made[1]->_kicked.load());
  EXPECT_TRUE(has_line(logs(), "托管开启，共2个账号，依次扫描并轮流执行"));
}

// An engine checks and switches the roles of its window: it must know each
// role's name, kingdom and game id, and which one is online.
TEST_F(Engines, EachEngineKnowsTheRolesOfItsWindowAndWhichIsOnline) {
  AccountEntry a{"窗口 · 甲", "窗口", 100, "1234:甲", "", ""};
  AccountEntry b{"窗口 · 乙", "窗口", 100, "1234:乙", "", ""};
  host({a, b});
  autopilot::RoleRecord ra, rb;
  ra.name = "甲";
  ra.kingdom = "1234";
  ra.current = true;
  rb.name = "乙";
  rb.kingdom = "1234";
  rb.power = "8,765,400";
  page.identities.set_entry_role(a, ra, "111");
  page.identities.set_entry_role(b, rb, "222");
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 1u);
  const auto target = made[0]->identities._role_target(b);
  EXPECT_EQ(target.name, "乙");
  EXPECT_EQ(target.kingdom, "1234");
  EXPECT_EQ(target.power, "8,765,400");
  EXPECT_EQ(target.account, "222");
  EXPECT_EQ(made[0]->identities.hosted_entry(a).game_account_id, "111");
  rig.scheduler->advance(500);
  ASSERT_TRUE(made[0]->_kicked.load());
  const auto online = made[0]->window_roles();
  ASSERT_TRUE(online.count(100));
  EXPECT_EQ(online.at(100), frontdesk::hosting::account_ckey(a))
      << "the role saved as current is online, the other offline";
}

// Before its kick an engine takes the role saved as current for the one
// online; with none current, a role it does not host; a plain window, nothing.
TEST_F(Engines, ANewEngineTakesTheRoleSavedAsCurrentForTheOneOnline) {
  struct Case {
    const char* what;
    bool roles;
    int current;                // index of the role saved as current, -1 for none
    std::optional<int> online;  // index of the entry online, -1 for "__other__"
    bool app_slots = false;     // the roles belong to app slots of the window
  };
  const Case cases[] = {{"the second role is current", true, 1, 1},
                        {"no role is current", true, -1, -1},
                        {"a plain window", false, -1, std::nullopt},
                        {"an app slot's current role is not taken", true, 1, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page.accounts().clear();
    made.clear();
    const char* slot = c.app_slots ? "主号" : "";
    const char* package = c.app_slots ? "com.gof.global" : "";
    AccountEntry a{"窗口 · 甲", "窗口", 100, c.roles ? "1234:甲" : "", slot, package};
    AccountEntry b{"窗口 · 乙", "窗口", 100, c.roles ? "1234:乙" : "", slot, package};
    const std::vector<AccountEntry> entries = c.roles ? std::vector<AccountEntry>{a, b} : std::vector<AccountEntry>{a};
    host(entries);
    if (c.roles) {
      for (int i = 0; i < 2; ++i) {
        autopilot::RoleRecord r;
        r.name = i == 0 ? "甲" : "乙";
        r.kingdom = "1234";
        if (i == c.current) r.current = true;
        page.identities.set_entry_role(entries[i], r, "");
      }
    }
    page.pool._start_concurrent();
    ASSERT_EQ(made.size(), 1u);
    ASSERT_FALSE(made[0]->_kicked.load());
    const auto online = made[0]->window_roles();
    if (!c.online) {
      EXPECT_EQ(online.count(100), 0u);
    } else {
      ASSERT_EQ(online.count(100), 1u);
      EXPECT_EQ(online.at(100),
                *c.online < 0 ? std::string("__other__") : frontdesk::hosting::account_ckey(entries[*c.online]));
    }
    page._stop();
    for (auto& e : made) EXPECT_TRUE(e->runner.stop_and_join(5));
    page.pool.close_all();
  }
}

TEST_F(Engines, OnlyTheFirstFourWindowsGetEngines) {
  for (int i = 0; i < 5; ++i) host({entry(("W" + std::to_string(i)).c_str(), 100 + i)});
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[3]->accounts().front().label, "W3");
  EXPECT_FALSE(has_line(logs(), "W4"));
  EXPECT_TRUE(has_line(logs(), "后台模式：4 个窗口同时托管，共 4 个账号/角色"));
}

// A window whose entries take turns, with mining on for one of them, earns
// the one warning that only the role online sees attacks and tile clashes,
// however many such windows there are.
TEST_F(Engines, TheTakingTurnsWarningIsSaidOnceForWindowsThatMine) {
  struct Case {
    const char* what;
    std::vector<AccountEntry> entries;
    std::set<std::string> mining;  // labels with mining on
    int lines;
  };
  const std::vector<Case> cases = {
      {"three roles, one mining", {entry("A1", 100), entry("A2", 100), entry("A3", 100)}, {"A2"}, 1},
      {"two such windows", {entry("A1", 100), entry("A2", 100), entry("B1", 200), entry("B2", 200)}, {"A1", "B2"}, 1},
      {"single entries, all mining", {entry("A", 100), entry("B", 200)}, {"A", "B"}, 0},
      {"taking turns, none mining", {entry("A1", 100), entry("A2", 100)}, {}, 0},
  };
  for (const auto& k : cases) {
    page.accounts() = k.entries;
    const std::set<std::string> mining = k.mining;
    page.controller.seams.task_enabled = [mining](std::string_view key, const AccountEntry* a) {
      return key != "mining" || (a && mining.count(a->label));
    };
    const auto before = logs();
    page.pool._start_concurrent();
    const auto after = logs();
    const auto said = std::count_if(
        after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end(), [](const std::string& l) {
          return l.find("提示：多号轮流时，仅当前在线角色可检测受袭与撞矿。") != std::string::npos;
        });
    EXPECT_EQ(said, k.lines) << k.what;
    page._stop();
    for (auto& e : made) EXPECT_TRUE(e->runner.stop_and_join(5));
    page.pool.close_all();
    made.clear();
  }
}

TEST_F(Engines, AStopDuringTheStaggerCancelsThePendingKicks) {
  host({entry("A", 100), entry("B", 200)});
  page.pool._start_concurrent();
  rig.scheduler->advance(500);
  page._stop();
  rig.scheduler->advance(5000);
  EXPECT_TRUE(made[1]->_kicked.load());
  EXPECT_FALSE(made[1]->enabled_flag());
  EXPECT_FALSE(made[0]->enabled_flag());
  EXPECT_TRUE(std::find(rig.toasts.begin(), rig.toasts.end(), "info|已请求停止托管，正在结束当前操作…") !=
              rig.toasts.end());
  // Once every engine is off and idle the page closes them.
  for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
  EXPECT_TRUE(page.pool._close_finished_engines());
  EXPECT_TRUE(page._live_engines().empty());
}

// While the stopped engines are still listed a stop again says so again;
// once they are closed, a stop finds nothing active and says nothing.
TEST_F(Engines, AStopAskedAgainSpeaksWhileItsEnginesAreListed) {
  host({entry("A", 100), entry("B", 200)});
  page.pool._start_concurrent();
  rig.scheduler->advance(3000);
  const auto count = [this](const std::string& part) {
    const auto lines = logs();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  page._stop();
  // An engine whose session still winds down when the stop is asked again
  // says the idle line too: the second stop comes once they have ended.
  for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
  const auto said = count("托管总开关关闭，已保留子功能选择");
  const auto toasts = rig.toasts.size();
  EXPECT_GE(said, 1);
  ASSERT_FALSE(page._live_engines().empty());
  page._stop();
  EXPECT_EQ(count("托管总开关关闭，已保留子功能选择"), said + 1);
  EXPECT_EQ(rig.toasts.size(), toasts + 1);
  page.pool.close_all();
  ASSERT_TRUE(page._live_engines().empty());
  page._stop();
  EXPECT_EQ(count("托管总开关关闭，已保留子功能选择"), said + 1);
  EXPECT_EQ(rig.toasts.size(), toasts + 1);
}

// A stop of idle engines: the page says it for its own account, the first
// window's, and each engine for its own; so the first window hears it twice.
TEST_F(Engines, AStopOfIdleEnginesIsSaidByThePageAndByEachEngine) {
  page.add_account(entry("A", 100));
  page.add_account(entry("B", 200));
  page._activate_account(entry("A", 100));
  page.pool._start_concurrent();
  rig.scheduler->advance(3000);
  for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
  ASSERT_EQ(made.size(), 2u);
  page._stop();
  const auto lines = logs();
  const auto said_for = [&](const std::string& title) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("][" + title + "] 托管总开关关闭，已保留子功能选择") != std::string::npos;
    });
  };
  EXPECT_EQ(said_for("A"), 2);
  EXPECT_EQ(said_for("B"), 1);
}

// A stop is said on the row of the account each window's engine holds; the
// window's other roles keep what they last said.
class EngineRoles : public Engines {
 protected:
  AccountEntry first{"窗口 · 甲", "窗口", 100, "1234:甲", "", ""};
  AccountEntry second{"窗口 · 乙", "窗口", 100, "1234:乙", "", ""};

  void host_idle_engines() {
    host({first, second, entry("C", 200)});
    page.pool._start_concurrent();
    ASSERT_EQ(made.size(), 2u);
    rig.scheduler->advance(3000);
    for (auto& e : made) ASSERT_TRUE(e->runner.join_session(5));
    frontdesk::hosting::AccountSnapshot said;
    said.state = "乙的上次结果";
    made[0]->snapshots.store_snapshot(frontdesk::hosting::account_ckey(second), said);
  }
  void expect_rows() {
    const auto state_of = [&](const AccountEntry& e) {
      const auto s = page.snapshots.snapshot_of(frontdesk::hosting::account_ckey(e));
      return s ? s->state : std::string("<none>");
    };
    EXPECT_EQ(state_of(first), "托管已停止，已保留子功能选择");
    EXPECT_EQ(state_of(second), "乙的上次结果");
    EXPECT_EQ(state_of(entry("C", 200)), "托管已停止，已保留子功能选择");
  }
};

TEST_F(EngineRoles, StopHostingIsSaidOnTheRowOfEachEnginesAccountOnly) {
  host_idle_engines();
  page._stop();
  ASSERT_TRUE(page.pool._close_finished_engines());
  expect_rows();
}

TEST_F(EngineRoles, AClosedPageSaysItOnTheRowOfEachEnginesAccountOnly) {
  host_idle_engines();
  page._stop_for_close();
  page.pool._reap_closing_engines();
  expect_rows();
}

TEST_F(Engines, APausedPageHoldsTheKickUntilItResumes) {
  host({entry("A", 100)});
  page.pool._start_concurrent();
  page.pause.host_paused = true;
  rig.scheduler->advance(1300);
  EXPECT_FALSE(made[0]->_kicked.load());
  page.pause.host_paused = false;
  rig.scheduler->advance(400);
  EXPECT_TRUE(made[0]->_kicked.load());
}

TEST_F(Engines, StoppingAPausedHostClearsThePauseEverywhere) {
  host({entry("A", 100), entry("B", 200)});
  page.pool._start_concurrent();
  rig.scheduler->advance(3000);
  ASSERT_TRUE(made[0]->enabled_flag() && made[1]->enabled_flag());
  page.pause._toggle_pause();
  ASSERT_TRUE(page.pause.host_paused.load());
  ASSERT_TRUE(made[0]->pause.host_paused.load());
  page._stop();
  EXPECT_FALSE(page.pause.host_paused.load());
  for (auto& e : made) EXPECT_FALSE(e->pause.host_paused.load());
  // A windowless controller that was paused alone starts unpaused again too.
  TestController solo;
  solo.services = rig.services();
  solo.set_enabled(true);
  solo.pause._toggle_pause();
  ASSERT_TRUE(solo.pause.host_paused.load());
  solo._stop();
  EXPECT_FALSE(solo.pause.host_paused.load());
  EXPECT_TRUE(solo.runner.stop_and_join(5));
}

TEST_F(Engines, ATickThatThrowsIsLoggedAndTheLoopGoesOn) {
  host({entry("A", 100)});
  page.pool._start_concurrent();
  int calls = 0;
  made[0]->on_role_changes = [&] {
    ++calls;
    throw std::runtime_error("boom");
  };
  rig.scheduler->advance(400);
  rig.scheduler->advance(400);
  EXPECT_EQ(calls, 2);
  EXPECT_GE(rig.errors.size(), 2u);
}

TEST_F(Engines, AClosedEngineIsNoLongerLive) {
  host({entry("A", 100), entry("B", 200), entry("C", 300)});
  page.pool._start_concurrent();
  made[1]->_close_controller();
  EXPECT_EQ(page._live_engines_threadsafe().size(), 2u);
  EXPECT_EQ(page.pool._engines.size(), 3u);
  EXPECT_EQ(page._live_engines().size(), 2u);
  EXPECT_EQ(page.pool._engines.size(), 2u);
}

TEST_F(Engines, AnAccountIsFoundByItsDisplayTitle) {
  AccountEntry unlabelled{"", "窗口X", 400, "", "", ""};
  host({entry("A", 100), unlabelled});
  page.pool._start_concurrent();
  EXPECT_EQ(page.pool._engine_for("A").get(), &made[0]->controller);
  EXPECT_EQ(page.pool._engine_for("窗口X").get(), &made[1]->controller);
  EXPECT_EQ(page.pool._engine_for("窗口A"), nullptr);
  page.pause.host_paused = true;
  EXPECT_TRUE(page.pool._engine_paused("nobody"));
  EXPECT_FALSE(page.pool._engine_paused("A"));
}

TEST_F(Engines, SameNamedRolesOfOneWindowKeepTheirOwnSnapshots) {
  AccountEntry north{"甲", "窗口", 100, "甲#1001", "", ""};
  AccountEntry south{"甲", "窗口", 100, "甲#2002", "", ""};
  host({north, south});
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 1u);
  const std::string kn = frontdesk::hosting::account_ckey(north);
  const std::string ks = frontdesk::hosting::account_ckey(south);
  // The engine's active role is rebuilt from its context at the save; the
  // other keeps the snapshot it had.
  made[0]->ctx().host_profile = Json{{"power", 1}};
  frontdesk::hosting::AccountSnapshot two;
  two.profile = Json{{"power", 2}};
  made[0]->snapshots.store_snapshot(ks, two);
  page.pool._sync_engines();
  ASSERT_TRUE(page.snapshots.snapshot_of(kn) && page.snapshots.snapshot_of(ks));
  EXPECT_EQ(page.snapshots.snapshot_of(kn)->profile, (Json{{"power", 1}}));
  EXPECT_EQ(page.snapshots.snapshot_of(ks)->profile, (Json{{"power", 2}}));
  EXPECT_EQ(page.pool._engine_for_key(ks).get(), &made[0]->controller);
  EXPECT_EQ(page.pool._engine_for_key("999"), nullptr);
}

// The page shows what its engines read: the six display fields come from
// the engine whose current account is the page's, a game id an engine
// learned reaches the page's entry that has none (never replacing one), and
// an engine that cannot be merged is logged while the others still are.
TEST_F(Engines, TheMergeTakesTheFocusFieldsAndLearnedIdsAndGoesOnPastAFailingEngine) {
  const AccountEntry nameless{"", "", 300, "", "", ""};  // cannot be merged
  const AccountEntry a = entry("A", 100);
  const AccountEntry b = entry("B", 200);
  host({nameless, a, b});
  page.identities.set_entry_role(b, std::nullopt, "G-B-saved");
  page._activate_account(b);
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 3u);
  TestController& ea = *made[1];
  TestController& eb = *made[2];
  ea.identities.set_entry_role(a, std::nullopt, "G-A");
  eb.identities.set_entry_role(b, std::nullopt, "G-B-learned");
  autopilot::QueueItem item;
  item.name = "探险挂机收益";
  diurnal_board::DailyTaskItem task;
  task.name = "击败巨兽";
  auto fill = [&](TestController& e, int n) {
    auto& c = e.ctx();
    c.host_profile = Json{{"power", n}};
    c.host_resources = Json::array({Json{{"name", "木材"}, {"n", n}}});
    c.host_town = {item};
    c.host_wild = {item, item};
    c.host_daily_progress = Json{{"stamina", n}};
    c.host_daily_tasks = {task};
  };
  fill(ea, 1);
  fill(eb, 2);
  page.pool._sync_engines();

  EXPECT_EQ(rig.errors, std::vector<std::string>{"合并账号引擎状态"}) << "the nameless window's engine";
  const auto& pc = page.ctx();
  EXPECT_EQ(pc.host_profile, (Json{{"power", 2}}));
  EXPECT_EQ(pc.host_resources, (Json::array({Json{{"name", "木材"}, {"n", 2}}})));
  EXPECT_EQ(pc.host_town.size(), 1u);
  EXPECT_EQ(pc.host_wild.size(), 2u);
  EXPECT_EQ(pc.host_daily_progress, (Json{{"stamina", 2}}));
  ASSERT_EQ(pc.host_daily_tasks.size(), 1u);
  EXPECT_EQ(pc.host_daily_tasks[0].name, "击败巨兽");
  EXPECT_EQ(page.identities.hosted_entry(a).game_account_id, "G-A");
  EXPECT_EQ(page.identities.hosted_entry(b).game_account_id, "G-B-saved");
  ASSERT_TRUE(page.snapshots.snapshot_of(frontdesk::hosting::account_ckey(a)));
  EXPECT_EQ(page.snapshots.snapshot_of(frontdesk::hosting::account_ckey(a))->profile, (Json{{"power", 1}}));

  // The page's account elsewhere: no engine's fields are taken.
  page._activate_account(nameless);
  fill(eb, 3);
  page.pool._sync_engines();
  EXPECT_EQ(page.ctx().host_profile, Json::object());
  page._activate_account(b);
  EXPECT_EQ(page.ctx().host_profile, (Json{{"power", 2}})) << "b's copy as the last merge left it";
}

// An idle engine's tick and the page's merge of it make one snapshot, and
// the merge shows what the tick planned.
TEST_F(Engines, AnIdleTickAndThePagesMergeBuildOneSnapshot) {
  host({entry("A", 100)});
  // Counts the standby alarms worked out.
  int alarm_calls = 0;
  std::shared_ptr<TestController> counting;
  page.pool.make_engine = [&](frontdesk::hosting::HostingServices s, std::shared_ptr<rota_engine::HostingLogs> logs) {
    counting = std::make_shared<TestController>();
    counting->planning.alarms_fn = [&alarm_calls](double, std::vector<HostingController::Alarm> worked_out) {
      ++alarm_calls;
      return worked_out;
    };
    counting->services = std::move(s);
    counting->host_logs = std::move(logs);
    made.push_back(counting);
    return TestController::shared(counting);
  };
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 1u);
  TestController& e = *made[0];
  for (const auto& row : autopilot::TASK_TABLE) e.enabled[std::string(row.key)] = false;
  e.ctx()._needs_scan = false;
  for (int tick = 0; tick < 3; ++tick) {
    e.ctx().host_msg = "tick " + std::to_string(tick);
    const int before = e.next_text_calls;
    e.engine()._schedule_accounts();
    const int alarms_before = alarm_calls;
    page.pool._sync_engines();
    EXPECT_EQ(e.next_text_calls - before, 1) << "tick " << tick;
    // The snapshot and its next-task text share one list.
    EXPECT_EQ(alarm_calls - alarms_before, 1) << "tick " << tick;
    const auto merged = page.snapshots.snapshot_of(frontdesk::hosting::account_ckey(entry("A", 100)));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->state, "tick " + std::to_string(tick));
  }
  EXPECT_TRUE(rig.sessions.empty()) << "nothing was due";
}

// The engines plan their accounts every tick; in standby nothing changes,
// so neither the engine's revision nor the page's may move (each move is a
// whole redraw of the page), while a change of state shows at the next merge.
TEST_F(Engines, AnIdleEngineMovesNoRevisionUntilItsStateChanges) {
  host({entry("A", 100)});
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 1u);
  TestController& e = *made[0];
  for (const auto& row : autopilot::TASK_TABLE) e.enabled[std::string(row.key)] = false;
  e.ctx()._needs_scan = false;
  const std::string key = frontdesk::hosting::account_ckey(entry("A", 100));
  auto tick = [&] {
    e.engine()._schedule_accounts();
    page.pool._sync_engines();
  };
  tick();
  const std::uint64_t engine_rev = e.page_revision(), page_rev = page.page_revision();
  const std::uint64_t version = e.snapshots.version_of(key);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(e.page_revision(), engine_rev) << "the same account activated again is no change";
  EXPECT_EQ(page.page_revision(), page_rev);
  EXPECT_EQ(e.snapshots.version_of(key), version);

  // Each kind of change reaches the page's snapshot at the next tick.
  e.ctx().host_msg = "待机 · 12:00 保底复扫";
  tick();
  ASSERT_TRUE(page.snapshots.snapshot_of(key));
  EXPECT_EQ(page.snapshots.snapshot_of(key)->state, "待机 · 12:00 保底复扫");
  EXPECT_GT(page.page_revision(), page_rev);
  e.ctx().host_profile = Json{{"power", 7}};
  tick();
  EXPECT_EQ(page.snapshots.snapshot_of(key)->profile, (Json{{"power", 7}}));
  e.next_text = "23:59 每日任务刷新";
  tick();
  EXPECT_EQ(page.snapshots.snapshot_of(key)->next, "23:59 每日任务刷新");
  e.snapshots.note_last_result(key, "intel", 5.0, "ok");
  tick();
  EXPECT_EQ(page.snapshots.snapshot_of(key)->last_results.at("intel").second, "ok");
}

// A closed engine's merge record does not stand for a new engine built at
// its address: the new one's first snapshot is merged.
TEST_F(Engines, ANewEngineIsMergedFromItsFirstSnapshot) {
  host({entry("A", 100)});
  const std::string key = frontdesk::hosting::account_ckey(entry("A", 100));
  for (int round = 0; round < 3; ++round) {
    page.pool._start_concurrent();
    ASSERT_EQ(page.pool._engines.size(), 1u);
    auto& e = made_for(*page.pool._engines.front());
    e.ctx().host_msg = "round " + std::to_string(round);
    page.pool._sync_engines();
    ASSERT_TRUE(page.snapshots.snapshot_of(key));
    EXPECT_EQ(page.snapshots.snapshot_of(key)->state, "round " + std::to_string(round));
    page.pool.close_all();
    page.pool._reap_closing_engines();
    made.clear();
  }
}

// Opening the channels only warms the windows up: one that fails still
// counts as passed and gets its engine.
TEST_F(Engines, APreflightWhoseChannelFailsStillStartsTheWindow) {
  host({entry("A", 100), entry("B", 200)});
  rig.no_channel.insert(200);
  page.services = rig.services();
  ASSERT_TRUE(page.pool.start_preflight({100, 200}));
  EXPECT_FALSE(page.pool.start_preflight({100})) << "one preflight at a time";
  page.pool.join_preflight();
  rig.run_jobs();
  EXPECT_FALSE(page.pool.preflight_busy());
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1]->accounts().front().label, "B");
  EXPECT_FALSE(has_line(logs(), "后台模式不可用"));
  EXPECT_TRUE(rig.warnings.empty());
  EXPECT_EQ(rig.toasts, (std::vector<std::string>{"ok|托管已开始：2 台模拟器并行，共 2 个账号"}));
}

TEST_F(Engines, AChannelThatFailsOnEveryWindowStillStartsTheEngines) {
  host({entry("A", 100), entry("B", 200)});
  rig.no_channel = {100, 200};
  page.services = rig.services();
  page.pool._preflight_worker({100, 200});
  rig.run_jobs();
  EXPECT_EQ(made.size(), 2u);
  EXPECT_TRUE(rig.warnings.empty());
  EXPECT_EQ(rig.toasts, (std::vector<std::string>{"ok|托管已开始：2 台模拟器并行，共 2 个账号"}));
}

// The start's toast counts the engines made and the accounts they host: a
// window whose engine cannot be made hosts none of its accounts, and the
// toast does not count them. With every engine made, that is every hosted
// account.
TEST_F(Engines, TheStartToastCountsTheAccountsOfTheEnginesMade) {
  struct Case {
    const char* what;
    int failing;  // the window whose engine cannot be made, -1 for none
    const char* toast;
  };
  const Case cases[] = {{"every engine is made", -1, "ok|托管已开始：2 台模拟器并行，共 3 个账号"},
                        {"the second window's engine fails", 1, "ok|托管已开始：1 台模拟器并行，共 2 个账号"},
                        {"the first window's engine fails", 0, "ok|托管已开始：1 台模拟器并行，共 1 个账号"}};
  const auto make = page.pool.make_engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page.accounts().clear();
    made.clear();
    rig.toasts.clear();
    host({entry("A1", 100), entry("B1", 200), entry("A2", 100)});
    int built = 0;
    page.pool.make_engine = [&, c](frontdesk::hosting::HostingServices s,
                                   std::shared_ptr<rota_engine::HostingLogs> logs) {
      if (built++ == c.failing) throw std::runtime_error("no engine");
      return make(std::move(s), std::move(logs));
    };
    page._toggle_hosting();
    EXPECT_EQ(made.size(), c.failing < 0 ? 2u : 1u);
    EXPECT_EQ(rig.toasts, (std::vector<std::string>{c.toast}));
    if (c.failing >= 0) {
      EXPECT_TRUE(has_line(logs(), std::string("[错误] 账号引擎创建失败：") + (c.failing == 0 ? "A1" : "B1")));
    }
    page._stop();
    for (auto& e : made) EXPECT_TRUE(e->runner.stop_and_join(5));
    page.pool.close_all();
  }
  page.pool.make_engine = make;
}

TEST_F(Engines, AKeepAliveWarningStopsTheStartBeforeLaterWindowsAreProbed) {
  host({entry("A", 100), entry("B", 200), entry("C", 300)});
  rig.keptlive.insert(200);
  page.services = rig.services();
  page.pool._preflight_worker({100, 200, 300});
  rig.run_jobs();
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(rig.warnings, (std::vector<std::string>{"保活已开启"}));
  EXPECT_TRUE(has_line(logs(), "后台模式不可用：保活已开启"));
}

// Standalone mining begun while the windows were checked: the check's answer
// still builds the engines and says hosting began; each engine's own start
// then refuses and says why, and the page closes the engines. A keep-alive
// warning found by that check is still the one shown and starts nothing.
TEST_F(Engines, APreflightAnsweringAfterStandaloneMiningBeganLeavesTheRefusalToTheEngines) {
  struct Case {
    const char* what;
    bool mining;
    bool keptlive;
    std::size_t engines;
    std::vector<std::string> warnings;  // once the kick is due
  };
  const Case cases[] = {
      {"mining began", true, false, 1, {"请先等待独立采矿完全停止，再启动托管"}},
      {"nothing began", false, false, 1, {}},
      {"mining began, the window kept alive", true, true, 0, {"保活已开启"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.warnings.clear();
    rig.toasts.clear();
    rig.keptlive.clear();
    if (c.keptlive) rig.keptlive.insert(100);
    page.services = rig.services();
    page.accounts() = {entry("A", 100)};
    page.pool._preflight_worker({100});
    if (c.mining)
      page.services.root = [] {
        rota_engine::FeatureRoot r;
        r.mining_active = true;
        return r;
      };
    rig.run_jobs();
    EXPECT_EQ(made.size(), c.engines);
    EXPECT_EQ(rig.toasts.size(), c.engines);
    EXPECT_EQ(has_line(logs(), "后台模式不可用：保活已开启"), c.keptlive);
    rig.scheduler->advance(500);
    EXPECT_EQ(rig.warnings, c.warnings);
    if (c.engines) {
      EXPECT_TRUE(made[0]->_kicked.load());
      EXPECT_EQ(made[0]->enabled_flag(), !c.mining);
      page._page_pass_before_render();
      EXPECT_EQ(page._live_engines().empty(), c.mining) << "a refused engine is closed by the page";
    }
    page._stop();
    for (auto& e : made) EXPECT_TRUE(e->runner.stop_and_join(5));
    page.pool.close_all();
    made.clear();
  }
}

TEST_F(Engines, TheMasterSwitchRunsThePreflightOffTheUiThread) {
  host({entry("A", 100)});
  page.window_exists = [] { return true; };
  page._toggle_hosting();
  EXPECT_TRUE(page.pool.preflight_busy());
  page._toggle_hosting();  // a second press while it runs does nothing
  page.pool.join_preflight();
  rig.run_jobs();
  EXPECT_FALSE(page.pool.preflight_busy());
  EXPECT_EQ(made.size(), 1u);
}

TEST_F(Engines, TooManyWindowsAreRefusedBeforeAnyCheck) {
  for (int i = 0; i < 5; ++i) host({entry(("W" + std::to_string(i)).c_str(), 100 + i)});
  page._toggle_hosting();
  EXPECT_EQ(rig.warnings, (std::vector<std::string>{"最多同时运行 4 个模拟器窗口，请重新选择。"}));
  EXPECT_TRUE(made.empty());
}

TEST_F(Engines, FourWindowsStartAtOnceOnAPageWithoutAWindow) {
  for (int i = 0; i < 4; ++i) host({entry(("W" + std::to_string(i)).c_str(), 100 + i)});
  page._toggle_hosting();
  EXPECT_TRUE(rig.warnings.empty());
  EXPECT_EQ(made.size(), 4u);
  EXPECT_EQ(rig.toasts, (std::vector<std::string>{"ok|托管已开始：4 台模拟器并行，共 4 个账号"}));
}

// Each refusal of the master switch says its own words where the Part puts
// them, and builds no engine.
TEST_F(Engines, TheMasterSwitchRefusesWithItsOwnWords) {
  struct Case {
    const char* what;
    std::function<void(TestController&)> arrange;
    std::string warning;  // empty: none
    std::string line;     // empty: not looked for
  };
  auto session = std::make_shared<FakeSession>(autopilot::Mode::daily, FakeSession::Script{});
  int closing_token = 0;
  const std::vector<Case> cases = {
      {"a session still runs",
       [&](TestController& p) { p.controller.seams.host_session = [session] { return session; }; }, "",
       "当前操作尚未结束，请等待停止后再开始托管"},
      {"standalone mining",
       [](TestController& p) {
         p.services.root = [] {
           rota_engine::FeatureRoot r;
           r.mining_active = true;
           return r;
         };
       },
       "请先等待独立采矿完全停止，再启动托管", ""},
      {"closing sessions", [&](TestController& p) { p.services.closing->add(&closing_token); },
       "请先等待上次托管完全停止，再启动托管", ""},
      {"no windows", [](TestController& p) { p.accounts().clear(); }, "请先点击「选择模拟器窗口」勾选要托管的窗口。",
       ""},
  };
  for (const Case& k : cases) {
    rig.warnings.clear();
    page.services = rig.services();
    page.controller.seams.host_session = nullptr;
    page.accounts() = {entry("A", 100)};
    k.arrange(page);
    page._toggle_hosting();
    EXPECT_EQ(rig.warnings, k.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.warning})
        << k.what;
    if (!k.line.empty()) {
      EXPECT_TRUE(has_line(logs(), k.line)) << k.what;
    }
    EXPECT_TRUE(made.empty()) << k.what;
  }
  page.controller.seams.host_session = nullptr;
}

// Switched on, an engine starts every account of its window afresh: a scan
// first, nothing left pending or held back, the last entry active.
TEST_F(Engines, AnEngineSwitchedOnStartsEachAccountAfresh) {
  host({entry("A1", 100), entry("A2", 100)});
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 1u);
  TestController& e = *made[0];
  for (const auto& a : e.accounts()) {
    e._activate_account(a);
    auto& c = e.ctx();
    c._account_blocked = true;
    c._recover_at = 9e9;
    c._recovery_delay = 3600;
    c._scan_failures = 2;
    c._needs_scan = false;
    c._retry_at["daily"] = 9e9;
    c._pending_tasks = {"daily"};
    c._resume_task = "daily";
    c.host_daily_progress = Json{{"petskill_next", 9e9}, {"stamina", 40}};
  }
  // The first dispatch is taken without a session, so nothing else moves the fields.
  int starts = 0;
  e.controller.seams.start = [&starts](autopilot::Mode, bool) {
    ++starts;
    return true;
  };
  rig.scheduler->advance(500);
  ASSERT_TRUE(e.enabled_flag());
  EXPECT_EQ(starts, 1) << "the first dispatch comes at once";
  EXPECT_TRUE(has_line(logs(), "托管开启，共2个账号，依次扫描并轮流执行"));
  for (const auto& a : e.accounts()) {
    const auto& c = *e._account_contexts.at(frontdesk::hosting::account_ckey(a));
    EXPECT_FALSE(c._account_blocked) << a.label;
    EXPECT_EQ(c._recover_at, 0) << a.label;
    EXPECT_EQ(c._recovery_delay, 0) << a.label;
    EXPECT_EQ(c._scan_failures, 0) << a.label;
    EXPECT_TRUE(c._needs_scan) << a.label;
    EXPECT_EQ(c._retry_at.count("daily"), 0u) << a.label;
    EXPECT_TRUE(c._pending_tasks.empty()) << a.label;
    EXPECT_TRUE(c._resume_task.empty()) << a.label;
    EXPECT_EQ(c.host_daily_progress, (Json{{"stamina", 40}})) << a.label;
  }
  e.controller.seams.start = nullptr;
}

// The page's own hosting stays off while its engines run: the switch starts
// only, and a start while engines live is refused by the engines' start.
TEST_F(Engines, APressWhileEnginesRunStartsNothingAndStopsNothing) {
  host({entry("A", 100), entry("B", 200)});
  page._toggle_hosting();
  ASSERT_EQ(made.size(), 2u);
  rig.scheduler->advance(3000);
  ASSERT_TRUE(made[0]->enabled_flag());
  page._toggle_hosting();
  EXPECT_EQ(made.size(), 2u) << "no new engines";
  EXPECT_TRUE(made[0]->enabled_flag());
  EXPECT_TRUE(made[1]->enabled_flag());
  EXPECT_TRUE(has_line(logs(), "并发托管还在运行，请先停止"));
}

TEST_F(Engines, WindowRolesFollowTheAppInFront) {
  AccountEntry main{"主", "窗口", 100, "", "s1", "com.game"};
  AccountEntry clone{"分身", "窗口", 100, "", "s2", "com.game:u10"};
  page.accounts() = {main, clone};
  rig.foreground[100] = "com.game:u10";
  page.services = rig.services();
  page._init_window_roles();
  EXPECT_EQ(page.window_role().at(100), frontdesk::hosting::account_ckey(clone));
  EXPECT_EQ(page.window_pkg().at(100), "com.game:u10");
  EXPECT_EQ(page.round_robin(), 0);
  rig.foreground[100] = "com.other";
  page.round_robin() = -1;
  page._init_window_roles();
  EXPECT_EQ(page.window_role().at(100), "__other__");
  EXPECT_EQ(page.round_robin(), -1);
  rig.foreground.erase(100);  // the read fails
  page._init_window_roles();
  EXPECT_EQ(page.window_role().at(100), "__other__");
  EXPECT_TRUE(page.window_pkg().empty());
}

// An engine of an app-slot window reads the app in front at its kick, before
// it says it started and dispatches its first task; a pause asked after that
// stops the task the dispatch started.
TEST_F(Engines, AnEngineReadsTheAppInFrontBeforeItsFirstDispatch) {
  host({AccountEntry{"主", "窗口", 100, "", "s1", "com.game"},
        AccountEntry{"分身", "窗口", 100, "", "s2", "com.game:u10"}});
  rig.foreground[100] = "com.game";
  // The role online is checked first; the check holds until it is stopped.
  rig.scripts["verify"] = [](FakeSession& s) {
    testkit::wait_until([&] { return s.cancelled(); });
    s.report(autopilot::RunState::idle, "停止");
  };
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 1u);
  const auto before = logs().size();
  rig.scheduler->advance(500);
  ASSERT_TRUE(made[0]->_kicked.load());
  EXPECT_EQ(made[0]->window_role().at(100), frontdesk::hosting::account_ckey(page.accounts().front()));
  EXPECT_EQ(made[0]->window_pkg().at(100), "com.game");
  const auto after = logs();
  std::vector<std::string> said(after.begin() + static_cast<std::ptrdiff_t>(before), after.end());
  ASSERT_GE(said.size(), 2u);
  EXPECT_TRUE(has_line({said[0]}, "托管开启，共2个账号，依次扫描并轮流执行")) << said[0];
  EXPECT_TRUE(has_line({said[1]}, "多号 · 核对当前角色: 主")) << said[1];
  EXPECT_EQ(rig.session_count(), 1u);
  page.pause._toggle_pause();
  ASSERT_TRUE(made[0]->runner.join_session(5));
  EXPECT_TRUE(rig.sessions.at(0)->cancelled());
}

TEST_F(Engines, OptionPushesGiveEachEngineItsOwnCopy) {
  host({entry("A", 100), entry("B", 200)});
  page.pool._start_concurrent();
  page._set_call_troop("弓兵");
  EXPECT_EQ(page.host_call_troop, "射手");
  EXPECT_EQ(made[0]->host_call_troop, "射手");
  EXPECT_TRUE(has_line(logs(), "战火的呼唤兵种：弓兵"));
  made[0]->host_train_troops.push_back("x");
  EXPECT_EQ(made[1]->host_train_troops.size(), 3u);
  EXPECT_EQ(page.host_train_troops.size(), 3u);
}

TEST_F(Engines, TheLastTrainingKindCannotBeUnticked) {
  page.host_train_troops = {"矛兵"};
  auto kept = page.page_options._on_train_pick("矛兵", {{"矛兵", false}});
  EXPECT_EQ(kept, (std::vector<std::string>{"矛兵"}));
  // The switch notes are refreshed before the line is written.
  bool line_before_notes = true;
  kept = page.page_options._on_train_pick("盾兵", {{"盾兵", true}, {"矛兵", true}},
                                          [&] { line_before_notes = has_line(logs(), "士兵训练兵种：盾兵、矛兵"); });
  EXPECT_EQ(kept, (std::vector<std::string>{"盾兵", "矛兵"}));
  EXPECT_FALSE(line_before_notes);
  EXPECT_TRUE(has_line(logs(), "士兵训练兵种：盾兵、矛兵"));
  page.host_train_troops = {"射手"};
  EXPECT_EQ(page.page_options._train_summary(), "弓兵 ▾");
  page.host_train_troops = {"矛兵", "射手", "盾兵"};
  EXPECT_EQ(page.page_options._train_summary(), "盾兵、弓兵、矛兵 ▾");
}

// A troop kind added while training is on wakes training on the page and on
// every engine; with training off, or a kind taken away, only the options travel.
TEST_F(Engines, AnAddedTrainingKindWakesTrainingWhereItIsOn) {
  host({entry("A", 100), entry("B", 200)});
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 2u);
  struct Case {
    bool train_on;
    std::vector<std::string> before;
    std::map<std::string, bool> ticked;
    bool woken;
  };
  const std::vector<Case> cases = {
      {true, {"矛兵"}, {{"盾兵", true}, {"矛兵", true}}, true},
      {false, {"矛兵"}, {{"盾兵", true}, {"矛兵", true}}, false},
      {true, {"盾兵", "矛兵"}, {{"盾兵", false}, {"矛兵", true}}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    page.switches()["train"] = k.train_on;
    page.host_train_troops = k.before;
    for (auto& e : made) e->ctx()._retry_at["sidebar"] = 9e9;
    page.page_options._on_train_pick("盾兵", k.ticked);
    for (auto& e : made) {
      EXPECT_EQ(e->ctx()._retry_at.count("sidebar") == 0, k.woken) << i;
      EXPECT_EQ(e->host_train_troops, page.host_train_troops) << i << ": the choice travels in every case";
    }
  }
}

// Clearing auto-join frees the marches it held for mining on every host; a
// task switched on is queued once for an account whose scan is done.
TEST_F(Engines, SwitchChangesReachThePageAndEveryEngine) {
  host({entry("A", 100), entry("B", 200)});
  page.pool._start_concurrent();
  ASSERT_EQ(made.size(), 2u);
  for (auto& e : made) {
    e->switches()["autojoin"] = true;
    e->ctx()._retry_at["mining"] = 9e9;
  }
  page._apply_switches(std::vector<std::string>{"autojoin"}, false);
  for (auto& e : made) {
    EXPECT_FALSE(e->switches().at("autojoin"));
    EXPECT_EQ(e->ctx()._retry_at.count("mining"), 0u);
  }
  TestController& a = *made[0];
  a.switches()["intel"] = false;
  a.ctx()._needs_scan = false;
  a.ctx()._pending_tasks = {"daily"};
  a.ctx()._idle_until = 9e9;
  a.planned = {"intel", "daily"};
  page._apply_switches(std::vector<std::string>{"intel"}, true);
  page._apply_switches(std::vector<std::string>{"intel"}, true);
  EXPECT_EQ(a.ctx()._pending_tasks, (std::vector<std::string>{"daily", "intel"}));
  EXPECT_EQ(a.ctx()._idle_until, 0);
}

// With presets the change goes through the active preset: a key the page has
// no entry for counts as off, so clearing it turns nothing off.
TEST_F(Engines, ClearingASwitchThePageNeverHadTurnsNothingOff) {
  page.presets = std::make_shared<frontdesk::hosting::SharedPresets>();
  page.presets->store.hosting_presets = nlohmann::ordered_json::parse(R"([{"id":"a","name":"甲"}])");
  frontdesk::hosting::ensure_presets_initialized(&page.presets->store);
  page.add_account(entry("A", 100));
  page.switches().erase("autojoin");
  page.ctx()._retry_at["mining"] = 9e9;
  page._apply_switches(std::vector<std::string>{"autojoin"}, false);
  EXPECT_EQ(page.ctx()._retry_at.count("mining"), 1u);
}

// A wake considers only the scan-dependent keys and reaches only the
// accounts for which one of them is on.
TEST_F(Engines, AWakeReachesOnlyTheAccountsThatNeedAWokenTask) {
  const AccountEntry a = entry("A", 100);
  const AccountEntry b = entry("B", 200);
  page.add_account(a);
  page.add_account(b);
  page.controller.seams.task_enabled = [](std::string_view key, const AccountEntry* acc) {
    const std::string who = acc ? acc->label : std::string("B");  // none: the active account
    return key == "shop" || (key == "train" && who == "A");
  };
  struct Case {
    std::vector<std::string> keys;
    bool a_woken, b_woken;
  };
  const std::vector<Case> cases = {{{"train", "shop"}, true, false}, {{"shop"}, false, false}};
  for (const Case& k : cases) {
    for (const auto* e : {&a, &b})
      page._account_contexts.at(frontdesk::hosting::account_ckey(*e))->_retry_at["sidebar"] = 9e9;
    for (const auto& key : k.keys) page.switches()[key] = false;
    page._apply_switches(k.keys, true);
    auto woken = [&](const AccountEntry& e) {
      return page._account_contexts.at(frontdesk::hosting::account_ckey(e))->_retry_at.count("sidebar") == 0;
    };
    EXPECT_EQ(woken(a), k.a_woken) << k.keys.size();
    EXPECT_EQ(woken(b), k.b_woken) << k.keys.size();
  }
}

// Only the tasks that live off the sidebar or the status scan wake an
// account when switched on: every other switch leaves its cool-downs alone.
TEST_F(Engines, OnlyTheScanDependentSwitchesWakeAnAccount) {
  const std::vector<std::string> wakers = {"donate", "pet", "snow", "beast", "intel", "cave", "train"};
  EXPECT_EQ(std::vector<std::string>(frontdesk::hosting::SCAN_WAKE_SWITCHES.begin(),
                                     frontdesk::hosting::SCAN_WAKE_SWITCHES.end()),
            wakers);
  const AccountEntry a = entry("A", 100);
  page.add_account(a);
  page.controller.seams.task_enabled = [](std::string_view, const AccountEntry*) { return true; };
  int switches = 0;
  for (const auto& row : autopilot::TASK_TABLE) {
    if (!row.is_switch) continue;
    ++switches;
    const std::string key(row.key);
    auto& c = *page._account_contexts.at(frontdesk::hosting::account_ckey(a));
    c._retry_at["sidebar"] = 9e9;
    c._last_run["scan"] = 1;
    page.switches()[key] = false;
    page._apply_switches(std::vector<std::string>{key}, true);
    const bool woken = !c._retry_at.count("sidebar") && !c._last_run.count("scan");
    const bool waker = std::find(wakers.begin(), wakers.end(), key) != wakers.end();
    EXPECT_EQ(woken, waker) << key;
  }
  EXPECT_GT(switches, 7);
}

// A scan-wake switch ticked while no account needs its task still plans the
// active account's tasks once (the planner says its lines) and queues
// nothing; a switch outside the wake list plans nothing.
TEST_F(Engines, AWakeThatReachesNoAccountStillPlansTheActiveAccount) {
  page.add_account(entry("A", 100));
  page.ctx()._needs_scan = false;
  int plans = 0;
  page.planning.planned_fn = [&plans] {
    ++plans;
    return std::vector<std::string>{};
  };
  page.controller.seams.task_enabled = [](std::string_view key, const AccountEntry*) { return key != "donate"; };
  page.switches()["donate"] = false;
  page._apply_switches(std::vector<std::string>{"donate"}, true);
  EXPECT_EQ(plans, 1);
  EXPECT_TRUE(page.ctx()._pending_tasks.empty());
  page.switches()["arena"] = false;
  page._apply_switches(std::vector<std::string>{"arena"}, true);
  EXPECT_EQ(plans, 1);
}

// A stop while a session runs asks it to stop and says so; the state it
// shows comes from the session's own end, not from the stop. With nothing
// running the stop sets the idle state instead and speaks only of the
// switch.
TEST_F(Engines, AStopWithASessionRunningAsksItToStopAndSaysSo) {
  page.add_account(entry("A", 100));
  page.set_enabled(true);
  rig.scripts["claim"] = [](FakeSession& s) {
    testkit::wait_until([&] { return s.cancelled(); });
    s.report(autopilot::RunState::done, "ok");
  };
  ASSERT_TRUE(page.start_session(autopilot::Mode::claim, true));
  const auto said = [this](const std::string& line) {
    const auto lines = page.journal.log_lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(line) != std::string::npos; });
  };
  page._stop();
  EXPECT_TRUE(page.runner.join_session(5));
  EXPECT_EQ(said("已关闭托管总开关，请求停止当前操作"), 1);
  EXPECT_EQ(said("托管总开关关闭，已保留子功能选择"), 0);
  EXPECT_EQ(std::count(page.states.begin(), page.states.end(), "idle|托管已停止，已保留子功能选择"), 0);
  EXPECT_FALSE(page.enabled_flag());
  // Nothing running now: the idle state, and no word of a stop request.
  page.set_enabled(true);
  page._stop();
  EXPECT_EQ(said("已关闭托管总开关，请求停止当前操作"), 1);
  EXPECT_EQ(said("托管总开关关闭，已保留子功能选择"), 1);
  EXPECT_EQ(std::count(page.states.begin(), page.states.end(), "idle|托管已停止，已保留子功能选择"), 1);
}

// The line names the mode's own task label, not its switch's.
TEST_F(Engines, ASessionWhoseTaskWasSwitchedOffIsStopped) {
  page.add_account(entry("A", 100));
  page.set_enabled(true);
  const struct {
    autopilot::Mode mode;
    const char* key;
    const char* line;
  } cases[] = {{autopilot::Mode::claim, "explore", "「探险领取」已取消选择，停止正在运行的该任务"},
               {autopilot::Mode::bear_prep, "bear", "「打熊准备」已取消选择，停止正在运行的该任务"}};
  for (const auto& k : cases) {
    page.switches()[k.key] = true;
    page.enabled[k.key] = true;
    rig.scripts[std::string(autopilot::mode_name(k.mode))] = [](FakeSession& s) {
      testkit::wait_until([&] { return s.cancelled(); });
      s.report(autopilot::RunState::done, "ok");
    };
    ASSERT_EQ(page.start_session(k.mode, true), true) << k.key;
    page._stop_disabled_session();  // still on
    EXPECT_NE(page.host_session(), nullptr);
    page.enabled[k.key] = false;
    page._stop_disabled_session();
    EXPECT_TRUE(page.runner.join_session(5));
    EXPECT_TRUE(has_line(page.journal.log_lines(), k.line)) << k.key;
  }
}

// With presets only the keys whose value changes travel: ticking a tab whose
// boxes are partly on clears the wait of the key that turned on and leaves
// the key that was on already as it was.
TEST_F(Engines, WithPresetsOnlyTheKeysThatChangeAreTurnedOn) {
  page.presets = std::make_shared<frontdesk::hosting::SharedPresets>();
  page.presets->store.hosting_presets = nlohmann::ordered_json::parse(R"([{"id":"a","name":"甲"}])");
  frontdesk::hosting::ensure_presets_initialized(&page.presets->store);
  page.add_account(entry("A", 100));
  page.switches()["donate"] = true;
  page.switches()["arena"] = false;
  page.ctx()._last_run["donate"] = 100;
  page.ctx()._last_run["arena"] = 100;
  page._apply_switches(std::vector<std::string>{"donate", "arena"}, true);
  EXPECT_TRUE(page.switches().at("arena"));
  EXPECT_EQ(page.ctx()._last_run.count("arena"), 0u) << "turned on";
  EXPECT_EQ(page.ctx()._last_run.count("donate"), 1u) << "on already: in neither list";
}

}  // namespace
}  // namespace fdtest
