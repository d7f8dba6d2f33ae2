#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "testing/fake_clock.h"
#include "hosting/hosting_controller.h"
#include "tests/hosting/session_fixture.h"
#include "tests/runtime/sandbox.h"
#include "scan_fakes.h"

namespace frontdesk::hosting {
namespace {

using Controller = HostingController;

// Unix seconds of today's local hh:mm.
double local_at(int hh, int mm) {
  std::tm t = common::local_tm(common::now());
  t.tm_hour = hh;
  t.tm_min = mm;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  return static_cast<double>(std::mktime(&t));
}

TEST(Clock, ElapsedTimeText) {
  struct Case {
    double s;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{-5, "00:00:00"},
                                         {59.9, "00:00:59"},
                                         {3725, "01:02:05"},
                                         {86399, "23:59:59"},
                                         {90061, "25:01:01"},
                                         {360000, "100:00:00"}})
    EXPECT_EQ(SnapshotBook::_clock(c.s), c.text) << c.s;
}

struct Snap : ::testing::Test {
  // A session that ends saves the daily state in the program folder.
  frontdesk::test::Sandbox sandbox;
  BuiltController built_c = HostingController::build();
  Controller& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  rota_engine::EngineState& st = c.kernel().state();
  std::vector<HostedEntry> entries;
  void SetUp() override {
    c.kernel().presets = std::make_shared<SharedPresets>();
    for (const auto& row : TASKS) st.switches[std::string(row.key)] = false;
    for (long long h : {1, 2, 3}) {
      HostedEntry e;
      e.entry = {"W" + std::to_string(h), "W" + std::to_string(h), h, "", "", ""};
      entries.push_back(e);
    }
    c.install_entries(entries);
  }
  void next_of(int i, const std::string& text, std::vector<PlanEntry> plan = {}) {
    // As the engines' merge stores an engine's snapshot in the page's store.
    AccountSnapshot snap = cp.snapshots.snapshot_of(account_ckey(entries[i].entry)).value_or(AccountSnapshot{});
    snap.next = text;
    snap.task_plan = std::move(plan);
    cp.snapshots.store_snapshot(account_ckey(entries[i].entry), snap);
  }
};

TEST_F(Snap, OverviewTakesTheEarliestTimeAndWrapsPastMidnight) {
  next_of(0, "00:10 情报刷新");
  next_of(1, "23:40 丰盛的招待刷新");
  next_of(2, "8:05 one digit");
  EXPECT_EQ(cp.snapshots._next_overview(entries, local_at(23, 50)), (NextItem{"00:10", "情报刷新 · W1"}));
  EXPECT_EQ(cp.snapshots._next_overview(entries, local_at(23, 40)), (NextItem{"23:40", "丰盛的招待刷新 · W2"}));
  next_of(2, "待执行");
  EXPECT_EQ(cp.snapshots._next_overview(entries, local_at(23, 40)), (NextItem{"马上", "待执行 · W3"}));
  for (const char* t : {"—", "执行中", "08:05", "08:05x"}) {
    next_of(0, t);
    next_of(1, t);
    next_of(2, t);
    EXPECT_EQ(cp.snapshots._next_overview(entries, local_at(8, 0)), (NextItem{"—", "暂无计划"})) << t;
  }
  EXPECT_EQ(cp.snapshots._next_overview({}, local_at(8, 0)), (NextItem{"—", "暂无计划"}));
}

// A busy account ("执行中") gives no item, whatever its plan holds; a pause
// shows in the first cell only, the next item keeps its time and colour.
TEST_F(Snap, ABusyAccountGivesNoItemAndAPauseShowsInTheFirstCellOnly) {
  const std::vector<PlanEntry> plan = {{"daily", "每日任务", PLAN_RUNNING, std::nullopt},
                                       {"gift", "统帅礼包", PLAN_QUEUED, std::nullopt}};
  next_of(0, "执行中", plan);
  next_of(1, "执行中", plan);
  next_of(2, "08:30 情报刷新");
  EXPECT_EQ(cp.snapshots._next_overview(entries, local_at(8, 0)), (NextItem{"08:30", "情报刷新 · W3"}));
  next_of(2, "执行中", plan);
  EXPECT_EQ(cp.snapshots._next_overview(entries, local_at(8, 0)), (NextItem{"—", "暂无计划"}));
  next_of(2, "待执行");
  EXPECT_EQ(cp.snapshots._next_overview(entries, local_at(8, 0)), (NextItem{"马上", "待执行 · W3"}));

  st.enabled = true;
  EXPECT_EQ(cp.snapshots._status_view({}, {})[3], (StatusCellView{"马上", "待执行 · W3", "TXT_PRIMARY"}));
  cp.pause.host_paused = true;
  const auto paused = cp.snapshots._status_view({}, {});
  EXPECT_EQ(paused[0].value, "已暂停");
  EXPECT_EQ(paused[0].color, "TXT_WARN");
  EXPECT_EQ(paused[3], (StatusCellView{"马上", "待执行 · W3", "TXT_PRIMARY"}));
  next_of(2, "22:41 行军队列1");
  EXPECT_EQ(cp.snapshots._status_view({}, {})[3], (StatusCellView{"22:41", "行军队列1 · W3", "TXT_PRIMARY"}));
  next_of(2, "—");
  EXPECT_EQ(cp.snapshots._status_view({}, {})[3], (StatusCellView{"—", "暂无计划", "TXT_MUTED"}));
}

TEST_F(Snap, StatusViewWithoutHosting) {
  const auto idle = cp.snapshots._status_view({}, {});
  EXPECT_EQ(idle[0], (StatusCellView{"未开始", "点击「开始托管」", "TXT_MUTED"}));
  EXPECT_EQ(idle[1], (StatusCellView{"—", "没有子账号在执行", "TXT_MUTED"}));
  EXPECT_EQ(idle[3], (StatusCellView{"—", "托管未开始", "TXT_MUTED"}));
  const std::vector<std::pair<std::string, JobRecord>> one = {
      {"1", {"Ann", "王国1 · W1 · 当前游戏 App", "每日奖励", common::now() - 65, "W1"}}};
  const auto refresh = cp.snapshots._status_view(one, {});
  EXPECT_EQ(refresh[0], (StatusCellView{"执行中", "单次刷新", "ACCENT_TEXT"}));
  EXPECT_EQ(refresh[1], (StatusCellView{"Ann", "王国1 · W1 · 当前游戏 App", "ACCENT_TEXT"}));
  EXPECT_EQ(refresh[2].value, "每日奖励");
  EXPECT_EQ(refresh[2].sub.rfind("已用 00:01:0", 0), 0u) << refresh[2].sub;
  // A scan that ends in an error, as its session reports it.
  fdtest::HostingRig rig;
  c.services = rig.services();
  rig.scripts["all"] = [](fdtest::FakeSession& s) { s.report(autopilot::RunState::error, "扫描失败"); };
  st.accounts = {entries[0].entry};
  c.engine()._activate_account(entries[0].entry);
  st.enabled = true;
  ASSERT_EQ(c.start_session(autopilot::Mode::all, true), std::optional<bool>(true));
  ASSERT_TRUE(cp.runner.join_session(5));
  rig.run_jobs();
  EXPECT_EQ(c.kernel().active().host_state, autopilot::RunState::error);
  EXPECT_EQ(cp.snapshots._status_view({}, {})[2], (StatusCellView{"空闲", "扫描失败", "TXT_MUTED"}));
}

TEST_F(Snap, StatusViewWithEnginesAndSeveralJobs) {
  const BuiltController b1 = Controller::build(), b2 = Controller::build(), b3 = Controller::build();
  const auto &e1 = b1.controller, &e2 = b2.controller, &e3 = b3.controller;
  e1->kernel().state().enabled = e2->kernel().state().enabled = true;
  std::vector<HostingController*> engines{e1.get(), e2.get(), e3.get()};
  const double t = common::now();
  const std::vector<std::pair<std::string, JobRecord>> jobs = {
      {"a", {"A", "wa", "X", t - 10, "A"}}, {"b", {"B", "wb", "X", t - 30, "B"}}, {"c", {"C", "wc", "Y", t - 20, "C"}}};
  const auto v = cp.snapshots._status_view(jobs, engines);
  EXPECT_EQ(v[0].value, "运行中");
  EXPECT_EQ(v[0].sub, "已运行 00:00:00 · 并发 2/3");
  EXPECT_EQ(v[1], (StatusCellView{"A 等 3 个", "B、C", "ACCENT_TEXT"}));
  EXPECT_EQ(v[2].value, "X、Y");
  EXPECT_EQ(v[2].sub.rfind("已用 00:00:3", 0), 0u) << v[2].sub;
  b1.parts.pause.host_paused = b2.parts.pause.host_paused = b3.parts.pause.host_paused = true;
  EXPECT_EQ(cp.snapshots._status_view(jobs, engines)[0].value, "已暂停");
  // Off, then on again: the running time starts over.
  e1->kernel().state().enabled = e2->kernel().state().enabled = false;
  cp.snapshots._status_view({}, engines);
  EXPECT_FALSE(c._host_started_at.has_value());
}

// A hosting session's job: who by the role's name, else the profile's, else
// the fallback; where by kingdom, window and app; what by the run's label, a
// role switch as "切换到此角色"; a session asked to stop gives none.
TEST_F(Snap, AJobNamesItsSessionsRoleWindowAndTask) {
  auto session = std::make_shared<fdtest::FakeSession>(autopilot::Mode::switch_role, nullptr);
  c.seams.host_session = [&] { return std::shared_ptr<HostedSession>(session); };
  // The seam reads this test's session: gone before the session is.
  struct Unseam {
    Controller& c;
    ~Unseam() { c.seams.host_session = nullptr; }
  } unseam{c};
  HostedEntry role_entry;
  role_entry.entry = {"W9 · Ann", "W9", 9, "123:Ann", "", ""};
  RoleRecord ann;
  ann.name = "Ann";
  ann.kingdom = "123";
  cp.identities.set_entry_role(role_entry.entry, ann, "");
  c.engine()._activate_account(role_entry.entry);
  auto jobs = cp.snapshots._active_hosting_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].first, account_ckey(role_entry.entry));
  EXPECT_EQ(jobs[0].second.name, "Ann");
  EXPECT_EQ(jobs[0].second.where, "王国123 · W9 · 当前游戏 App");
  EXPECT_EQ(jobs[0].second.task, "切换到此角色");
  EXPECT_EQ(jobs[0].second.title, "W9 · Ann");

  // A plain account: the profile's name, no kingdom, the run's label.
  session = std::make_shared<fdtest::FakeSession>(autopilot::Mode::daily, nullptr);
  c.engine()._activate_account(entries[0].entry);
  jobs = cp.snapshots._active_hosting_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].second.name, "当前登录的子账号");
  EXPECT_EQ(jobs[0].second.where, "W1 · 当前游戏 App");
  EXPECT_EQ(jobs[0].second.task, TaskHealth::_task_label(autopilot::Mode::daily));
  c.kernel().active().host_profile = Json{{"name", "北境之王"}};
  EXPECT_EQ(cp.snapshots._active_hosting_jobs()[0].second.name, "北境之王");
  session->stop();
  EXPECT_TRUE(cp.snapshots._active_hosting_jobs().empty());
}

TEST_F(Snap, JobsNameAScanByItsDisplayAccount) {
  EXPECT_TRUE(cp.snapshots._active_hosting_jobs().empty());
  auto book = std::make_shared<fdtest::SessionBook>();
  std::vector<std::pair<std::string, JobRecord>> seen;
  book->scripts = {{{}, {}, [&] { seen = cp.snapshots._active_hosting_jobs(); }}};
  auto ch = std::make_shared<fdtest::FakeChannel>();
  cp.scan._scan_emulator_apps(
      7, "MuMu-7", {{"com.a", "国际服", true}}, {}, nullptr, {}, {}, [ch](long long, auto) { return ch; },
      book->factory());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second.where, "MuMu-7 · 国际服");
  EXPECT_EQ(seen[0].second.title, "MuMu-7");
  EXPECT_EQ(seen[0].second.task, "扫描角色名单");
  EXPECT_TRUE(cp.snapshots._active_hosting_jobs().empty());
}

// While an account scan drives a window, hosting and a status check are
// refused as for a running session.
TEST_F(Snap, AnAccountScanHoldsHostingAndAStatusCheckBack) {
  bool held = false;
  std::optional<bool> check = true;
  auto book = std::make_shared<fdtest::SessionBook>();
  book->scripts = {{{}, {}, [&] {
                      held = c.session_or_scan();
                      c._toggle_hosting();
                      check = c.start_session(autopilot::Mode::all, true);
                    }}};
  auto ch = std::make_shared<fdtest::FakeChannel>();
  cp.scan._scan_emulator_apps(
      7, "MuMu-7", {{"com.a", "国际服", true}}, {}, nullptr, {}, {}, [ch](long long, auto) { return ch; },
      book->factory());
  EXPECT_TRUE(held);
  EXPECT_FALSE(c.host_enabled_seen());
  EXPECT_TRUE(c._live_engines().empty());
  // Refused for the scan, and said so, not for anything after it.
  const auto lines = c.host_logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{});
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("当前操作尚未结束，请等待停止后再开始托管") != std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(check, std::nullopt);
  EXPECT_FALSE(c.session_or_scan());
}

// A job's start is the first sight of its session: the same session keeps
// it, and another one gets its own, also where it took the address of one
// that has ended.
TEST_F(Snap, EachSessionKeepsItsOwnStartAndAnotherAtTheSameAddressGetsANewOne) {
  auto clock = std::make_shared<testkit::FakeClock>();
  const auto previous = common::set_clock(clock);
  std::vector<double> first, second;
  auto started = [&] {
    const auto jobs = cp.snapshots._active_hosting_jobs();
    return jobs.size() == 1 ? jobs[0].second.started : -1.0;
  };
  int runs = 0;
  auto one = std::make_shared<fdtest::ScriptedSession>(fdtest::SessionScript{{}, {}, [&] {
                                                                               if (runs++ == 0) {
                                                                                 first.push_back(started());
                                                                                 clock->advance(60);
                                                                                 first.push_back(started());
                                                                               } else {
                                                                                 second.push_back(started());
                                                                               }
                                                                             }});
  // The second app's session stands where the first one stood, as a block
  // handed out again would: the same address, another session.
  int made = 0;
  ScanSessionFactory same_address = [&](long long, std::shared_ptr<common::InputChannel>) {
    if (made++ == 0) return std::shared_ptr<ScanSession>(one);
    return std::shared_ptr<ScanSession>(std::make_shared<int>(0), one.get());
  };
  auto ch = std::make_shared<fdtest::FakeChannel>();
  cp.scan._scan_emulator_apps(
      7, "MuMu-7", {{"com.a", "A", true}, {"com.b", "B", true}}, {}, nullptr, {}, {},
      [ch](long long, auto) { return ch; }, same_address);
  common::set_clock(previous);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0], first[1]);
  EXPECT_EQ(second[0], first[0] + 60);
}

// Day tasks done today wait for midnight in the plan; the rally tasks are
// shown done today but keep their own recheck rule.
TEST_F(Snap, OnlyTheMarkedDayTasksWaitForMidnight) {
  c.engine()._activate_account(entries[0].entry);
  const double now = common::now();
  rota_engine::AccountContext& a = c.kernel().active();
  for (const char* key : {"lab", "shop", "autojoin", "beast"}) {
    st.switches[key] = true;
    a.completed[key] = c.engine()._call_day(now);
  }
  st.switches["call"] = true;
  a.completed["call"] = rota_engine::SlotKey{1999, 1};  // another day
  const AccountSnapshot s = cp.snapshots._account_snapshot(entries[0].entry);
  std::map<std::string, PlanEntry> plan;
  for (const auto& p : s.task_plan) plan[p.key] = p;
  const double midnight = StandbyPlanner::_next_boundary(now, {0}, rota_engine::RotaEngine::REFRESH_GRACE_SECONDS);
  for (const char* key : {"lab", "shop"}) {
    ASSERT_TRUE(plan[key].check_at) << key;
    EXPECT_EQ(*plan[key].check_at, midnight) << key;
    EXPECT_TRUE(s.completed_today.at(key)) << key;
  }
  EXPECT_EQ(plan["autojoin"].check_at, std::nullopt);
  EXPECT_EQ(plan["autojoin"].state, PLAN_WAITING);
  EXPECT_TRUE(s.completed_today.at("autojoin"));
  EXPECT_TRUE(s.completed_today.at("beast"));
  EXPECT_FALSE(s.completed_today.at("call"));
  EXPECT_EQ(plan["call"].check_at, std::nullopt);
}

// Each task's next check comes from where its row says its own time is kept:
// the daily progress, the timers, its refresh alarm or the alarm of its label,
// the gift time.
TEST_F(Snap, EachTaskShowsTheTimeItsRowSaysItKeeps) {
  c.engine()._activate_account(entries[0].entry);
  const double now = common::now();
  for (const char* key : {"bear", "intel", "pet", "snow", "recruit", "train", "gifts", "petskill"})
    st.switches[key] = true;
  rota_engine::AccountContext& a = c.kernel().active();
  a.host_daily_progress = Json{{"pet_deadline", now + 100},
                               {"snow_deadline", now + 110},
                               {"petskill_next", now + 120},
                               {"recruit_timers", {{"高级招募", now + 250}, {"英雄招募", now + 200}}}};
  a._training_timers = {{"盾兵", now + 310}, {"射手", now + 300}};
  a._gift_next = now + 400;
  const std::vector<HostingController::Alarm> alarms{{"打熊低保", now + 500}, {"情报刷新", now + 600}};
  cp.planning.alarms_fn = [alarms](double, auto) { return alarms; };
  const AccountSnapshot s = cp.snapshots._account_snapshot(entries[0].entry);
  std::map<std::string, PlanEntry> plan;
  for (const auto& p : s.task_plan) plan[p.key] = p;
  for (const auto& [key, at] : std::map<std::string, double>{{"pet", now + 100},
                                                             {"snow", now + 110},
                                                             {"petskill", now + 120},
                                                             {"recruit", now + 200},
                                                             {"train", now + 300},
                                                             {"gifts", now + 400},
                                                             {"bear", now + 500},
                                                             {"intel", now + 600}}) {
    ASSERT_TRUE(plan.count(key)) << key;
    EXPECT_EQ(plan[key].check_at, at) << key;
    EXPECT_EQ(plan[key].state, PLAN_RECHECK) << key;
  }
}

TEST_F(Snap, SnapshotOfTheActiveAccountIsACopyWithItsPlan) {
  c.engine()._activate_account(entries[0].entry);
  const double now = common::now();
  st.switches["intel"] = true;
  st.switches["pet"] = true;
  st.switches["donate"] = true;
  st.switches["call"] = true;
  rota_engine::AccountContext& a = c.kernel().active();
  a.host_msg = "就绪";
  a._pending_tasks = {"donate", "pet"};
  a.host_daily_progress = Json{{"stamina_wait_until", now + 600}};
  a._explore_claimed_at = now - 100;
  a.completed["call"] = c.engine()._call_day(now);
  a._training_timers = {{"盾兵", now + 50}};
  const AccountSnapshot s = cp.snapshots._account_snapshot(entries[0].entry);
  std::map<std::string, PlanEntry> plan;
  for (const auto& p : s.task_plan) plan[p.key] = p;
  EXPECT_EQ(plan.count("daily"), 0u);  // switched off
  EXPECT_EQ(plan["donate"].state, PLAN_QUEUED);
  EXPECT_EQ(plan["donate"].check_at, std::nullopt);
  EXPECT_EQ(plan["intel"].state, PLAN_STAMINA);
  EXPECT_GE(*plan["intel"].check_at, now + 600);
  // Queued while the stamina waits: the wait is its state; queued, no time.
  EXPECT_EQ(plan["pet"].state, PLAN_STAMINA);
  EXPECT_EQ(plan["pet"].check_at, std::nullopt);
  EXPECT_GT(*plan["call"].check_at, now);
  EXPECT_EQ(plan["call"].state, PLAN_RECHECK);
  EXPECT_TRUE(s.completed_today.at("call"));
  EXPECT_FALSE(s.completed_today.at("shop"));
  EXPECT_EQ(s.state, "就绪");
  EXPECT_EQ(s.training_timers.at("盾兵"), now + 50);
  // The copy does not follow later changes; a new build does.
  a.host_msg = "运行中";
  EXPECT_EQ(s.state, "就绪");
  EXPECT_EQ(cp.snapshots._account_snapshot().state, "运行中");
  // Another account's snapshot is only looked up.
  EXPECT_TRUE(cp.snapshots._account_snapshot(entries[1].entry).task_plan.empty());
}

}  // namespace
}  // namespace frontdesk::hosting
