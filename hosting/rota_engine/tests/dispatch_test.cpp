#include <gtest/gtest.h>

#include <future>

#include "autopilot/run_mode.h"
#include "autopilot/task_table.h"
#include "fake_controller.h"
#include "testing/fake_clock.h"

namespace rota_engine {
namespace {

using testing::FakeController;
using testing::local_at;
using Start = FakeController::Start;
using Starts = std::vector<Start>;

double noon() {
  testkit::ScopedTimeZone z{"Asia/Shanghai"};
  return local_at(2026, 3, 10, 12);
}

class Dispatch : public ::testing::Test {
 protected:
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{noon()};
  FakeController ctl;

  void host(std::vector<AccountEntry> accounts) {
    ctl._hosting_accounts = std::move(accounts);
    ctl.host_enabled = true;
    ctl.host_switches = {{"train", true}, {"gifts", true}};
  }
  // An account past its scan with `tasks` to do.
  void ready(const std::string& label, std::vector<std::string> tasks) {
    auto& c = ctl.ctx(label);
    c._needs_scan = false;
    c._pending_tasks = std::move(tasks);
  }
  void tick(int times = 1) {
    for (int i = 0; i < times; ++i) ctl._schedule_accounts();
  }
  std::vector<std::string> served() const {
    std::vector<std::string> out;
    for (const auto& s : ctl.starts) out.push_back(s.account);
    return out;
  }
  void SetUp() override {
    for (const auto* row : autopilot::SWEEP_TASKS) ctl.disabled.insert(std::string(row->key));
    ctl.disabled.insert("gifts");
  }
};

TEST_F(Dispatch, NoAccountsNoStartAndHostingStaysOn) {
  host({});
  tick();
  EXPECT_TRUE(ctl.starts.empty());
  EXPECT_TRUE(ctl.host_enabled);
}

TEST_F(Dispatch, FirstCallStartsWithTheFirstAccount) {
  host({testing::account("A", 1), testing::account("B", 2)});
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"A", "all"}}));
  EXPECT_EQ(ctl._round_robin_index, 0);
  EXPECT_EQ(ctl._same_account_streak, 1);
}

struct StreakCase {
  const char* what;
  int b_tasks;  // B's pending tasks
  std::vector<std::string> want;
};

class StreakTable : public Dispatch, public ::testing::WithParamInterface<StreakCase> {};

TEST_P(StreakTable, SameAccountAtMostFourTimesInARow) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ready("A", {"t1", "t2", "t3", "t4", "t5", "t6", "t7"});
  std::vector<std::string> b;
  for (int i = 0; i < GetParam().b_tasks; ++i) b.push_back("u" + std::to_string(i));
  ready("B", b);
  tick(static_cast<int>(GetParam().want.size()));
  EXPECT_EQ(served(), GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, StreakTable,
                         ::testing::Values(StreakCase{"B has work", 5, {"A", "A", "A", "A", "B", "B", "B", "B", "A"}},
                                           // Nothing else to start: the loop comes back to A and the streak counts on.
                                           StreakCase{"B idle", 0, {"A", "A", "A", "A", "A", "A"}}));

TEST_F(Dispatch, StreakGoesOnPastTheLimitWhenNoOtherAccountHasWork) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ready("A", {"t1", "t2", "t3", "t4", "t5", "t6"});
  ready("B", {});
  tick(6);
  EXPECT_EQ(ctl._same_account_streak, 6);
}

TEST_F(Dispatch, SingleAccountIsItsOwnOrder) {
  host({testing::account("A", 1)});
  ready("A", {"t1", "t2", "t3", "t4", "t5", "t6"});
  tick(6);
  EXPECT_EQ(served(), std::vector<std::string>(6, "A"));
}

AccountEntry app(std::string label, long long hwnd, std::string package) {
  auto a = testing::account(std::move(label), hwnd);
  a.app_slot = a.label;
  a.package = std::move(package);
  return a;
}

struct GroupCase {
  const char* what;
  std::map<long long, std::string> window_pkg;
  std::map<long long, std::string> window_role;
  int round_robin;
  bool current_has_work;
  std::string want;
};

class AppGrouping : public Dispatch, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(AppGrouping, AccountsOfTheAppInFrontComeFirst) {
  host({app("A", 1, "p.one"), app("B", 1, "p.two"), app("C", 2, "p.one"), app("D", 2, "p.two")});
  for (auto label : {"A", "B", "C", "D"}) ready(label, {});
  ctl.ctx("A")._pending_tasks = {"train"};
  ctl.ctx("B")._pending_tasks = {"train"};
  ctl.ctx("C")._pending_tasks = {"train"};
  ctl.ctx("D")._pending_tasks = {"train"};
  if (!GetParam().current_has_work) ctl.ctx("A")._pending_tasks.clear();
  ctl._window_pkg = GetParam().window_pkg;
  ctl._window_role = GetParam().window_role;
  ctl._round_robin_index = GetParam().round_robin;
  tick();
  ASSERT_EQ(ctl.starts.size(), 1u);
  EXPECT_EQ(ctl.starts[0].account, GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppGrouping,
    ::testing::Values(
        GroupCase{"no app known: round robin", {}, {}, -1, true, "A"},
        GroupCase{"app in front of window 1", {{1, "p.two"}}, {}, -1, true, "B"},
        GroupCase{"app in front of window 2 only", {{2, "p.two"}}, {}, -1, true, "D"},
        GroupCase{"the online role's package wins over the window's", {{1, "p.two"}}, {{1, "A"}}, -1, true, "A"},
        GroupCase{"other role online: the window's package", {{1, "p.two"}}, {{1, "__other__"}}, -1, true, "B"},
        GroupCase{"the current account stays first", {{1, "p.two"}}, {}, 0, true, "A"},
        GroupCase{"after the current account, the app in front", {{2, "p.two"}}, {}, 0, false, "D"}));

TEST_F(Dispatch, ShieldAlertComesBeforeTheRotation) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ready("A", {"train"});
  ready("B", {"train"});
  ctl.add_shield_alert(2, Json::object());
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"B", "shield"}}));
  EXPECT_TRUE(ctl._shield_alerts.empty());
  EXPECT_EQ(ctl._round_robin_index, 1);
  EXPECT_EQ(ctl._same_account_streak, 0);
}

struct ShieldCase {
  const char* what;
  std::function<void(FakeController&)> set;
  Starts want;
};

class ShieldTable : public Dispatch, public ::testing::WithParamInterface<ShieldCase> {};

TEST_P(ShieldTable, WhoIsShielded) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ready("A", {"train"});
  ready("B", {"train"});
  ctl.add_shield_alert(2, Json::object());
  GetParam().set(ctl);
  tick();
  EXPECT_EQ(ctl.starts, GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShieldTable,
    ::testing::Values(
        ShieldCase{"another role online in the window", [](auto& c) { c.offline.insert("B"); }, {{"A", "train"}}},
        ShieldCase{"paused account", [](auto& c) { c.paused.insert("B"); }, {{"A", "train"}}},
        ShieldCase{"blocked without recovery", [](auto& c) { c.ctx("B")._account_blocked = true; }, {{"A", "train"}}},
        ShieldCase{"blocked with a recovery time",
                   [](auto& c) {
                     c.ctx("B")._account_blocked = true;
                     c.ctx("B")._recover_at = 1;
                   },
                   {{"B", "shield"}}},
        ShieldCase{"failed shield start goes on with the rotation",
                   [](auto& c) { c.start_ok = [](autopilot::Mode m) { return m != autopilot::Mode::shield; }; },
                   {{"B", "shield"}, {"A", "train"}}},
        ShieldCase{"bear hunt before the rotation",
                   [](auto& c) {
                     c.bear_takes_tick = true;
                     c.offline.insert("B");
                   },
                   {}},
        ShieldCase{"standalone feature holds everything", [](auto& c) { c.root.beast_active = true; }, {}}));

TEST_F(Dispatch, FailedShieldStartKeepsTheAlert) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ctl.add_shield_alert(2, Json::object());
  ctl.start_ok = [](autopilot::Mode m) { return m != autopilot::Mode::shield; };
  tick();
  EXPECT_EQ(ctl._shield_alerts.count(2), 1u);
}

TEST_F(Dispatch, StandaloneFeatureSaysWhyNothingRuns) {
  host({testing::account("A", 1)});
  ctl.activate(ctl._hosting_accounts[0]);
  ctl.root.mining_active = true;
  tick();
  EXPECT_EQ(ctl.active_context()->host_msg, "等待独立自动功能停止");
}

TEST_F(Dispatch, ManualSwitchThenRotationFromThatAccount) {
  host({testing::account("A", 1), testing::account("B", 2), testing::account("C", 3)});
  ctl.manual_switch = 1;
  ctl.ctx("B")._idle_until = 50;
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"B", "switch_role"}}));
  EXPECT_EQ(ctl.ctx("B")._idle_until, 0);
  ctl.starts.clear();
  ctl.manual_switch = 1;
  ctl.start_ok = [](autopilot::Mode m) { return m != autopilot::Mode::switch_role; };
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"B", "switch_role"}, {"C", "all"}}));
}

TEST_F(Dispatch, FailedStartBlocksOnlyThatAccount) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ctl.start_ok = [&](autopilot::Mode) { return ctl._hosting_account->label != "A"; };
  tick();
  auto& a = ctl.ctx("A");
  EXPECT_TRUE(a._account_blocked);
  EXPECT_EQ(a._recover_at, clock->now() + 1800);
  EXPECT_EQ(a.host_state, autopilot::RunState::error);
  EXPECT_EQ(a.host_msg, "窗口或OCR不可用，该账号已暂停；其他账号继续");
  tick(2);
  EXPECT_EQ(served(), (std::vector<std::string>{"A", "B", "B"}));
  EXPECT_TRUE(ctl.host_enabled);
}

TEST_F(Dispatch, FailedStartKeepsAnErrorAlreadyShown) {
  host({testing::account("A", 1)});
  ctl.ctx("A").host_state = autopilot::RunState::error;
  ctl.ctx("A").host_msg = "找不到模拟器窗口";
  ctl.start_ok = [](autopilot::Mode) { return false; };
  tick();
  EXPECT_TRUE(ctl.states.empty());
  EXPECT_EQ(ctl.ctx("A").host_msg, "找不到模拟器窗口");
}

TEST_F(Dispatch, AllBlockedStopsHostingUnlessARecoveryIsPending) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ctl.ctx("A")._account_blocked = true;
  ctl.ctx("B")._account_blocked = true;
  ctl.ctx("B")._recover_at = clock->now() + 600;
  ctl.auto_recover = true;
  tick();
  EXPECT_TRUE(ctl.host_enabled);
  ctl.auto_recover = false;
  tick();
  EXPECT_FALSE(ctl.host_enabled);
  EXPECT_EQ(ctl.logs.back(), "所有账号均需检查，托管已停止");
  EXPECT_TRUE(ctl.starts.empty());
}

TEST_F(Dispatch, BlockedAccountComesBackAtItsTimeOrWhenAsked) {
  host({testing::account("A", 1)});
  auto& a = ctl.ctx("A");
  a._account_blocked = true;
  a._recover_at = clock->now() + 600;
  ctl.auto_recover = true;
  tick();
  EXPECT_TRUE(ctl.starts.empty());
  clock->advance(600);
  ctl.auto_recover = false;
  tick();
  EXPECT_TRUE(ctl.starts.empty());  // its time came, but recovery is off
  ctl.auto_recover = true;
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"A", "all"}}));
  EXPECT_FALSE(a._account_blocked);

  a._account_blocked = true;
  a._recover_at = clock->now() + 99999;
  ctl.starts.clear();
  ctl._manual_recover.insert("A");
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"A", "all"}}));
  EXPECT_TRUE(ctl._manual_recover.empty());
  a._account_blocked = true;
  a._recover_at = 0;  // no recovery time: never served
  ctl._manual_recover.insert("A");
  ctl.starts.clear();
  tick();
  EXPECT_TRUE(ctl.starts.empty());
}

TEST_F(Dispatch, RoleWithNoEnabledTaskGoesIntoStandby) {
  host({testing::account("A", 1), testing::account("B", 2)});
  ready("A", {"train"});
  ctl.skipped = {"train"};
  ctl.disabled_for["A"] = {"train", "gifts"};
  ctl.disabled_for["B"] = {"gifts"};
  tick();
  auto& a = ctl.ctx("A");
  EXPECT_TRUE(a._pending_tasks.empty());
  EXPECT_EQ(a._idle_until, clock->now() + 3600);
  EXPECT_EQ(a.host_msg, "此角色没有启用的托管任务");
  EXPECT_EQ(ctl.starts, (Starts{{"B", "all"}}));
}

TEST_F(Dispatch, OfflineRoleWaitsForItsSwitchTimeAndAFreeWindow) {
  host({testing::account("A", 1)});
  ready("A", {"train"});
  ctl.offline.insert("A");
  ctl.ctx("A")._retry_at["switch"] = clock->now() + 1;
  tick();
  EXPECT_TRUE(ctl.starts.empty());
  clock->advance(1);
  ctl.window_free = false;
  tick();
  EXPECT_TRUE(ctl.starts.empty());
  ctl.window_free = true;
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"A", "switch_role"}}));
}

TEST_F(Dispatch, IdleAccountIsPlannedAgainEveryCall) {
  host({testing::account("A", 1)});
  ready("A", {});
  ctl.ctx("A")._idle_until = clock->now() + 5000;
  tick();
  EXPECT_TRUE(ctl.starts.empty());
  ctl.ctx("A")._pending_tasks = {"train"};
  tick();
  EXPECT_EQ(ctl.starts, (Starts{{"A", "train"}}));
  EXPECT_EQ(ctl.ctx("A")._idle_until, 0);
}

// Session callbacks write the active account's state from the worker thread;
// the dispatch holds the state lock all the while it reads and swaps contexts.
TEST_F(Dispatch, ContextsAreSwappedAndReadUnderTheStateLock) {
  host({testing::account("A", 1), testing::account("B", 2)});
  std::vector<bool> other_thread_got_lock;
  ctl.on_start = [&] {
    auto free = std::async(std::launch::async, [&] {
      const bool got = ctl._state_guard().try_lock();
      if (got) ctl._state_guard().unlock();
      return got;
    });
    other_thread_got_lock.push_back(free.get());
  };
  ctl.start_ok = [&](autopilot::Mode) { return ctl._hosting_account->label != "A"; };
  tick(2);
  EXPECT_EQ(other_thread_got_lock, (std::vector<bool>{false, false}));
  auto free = std::async(std::launch::async, [&] {
    const bool got = ctl._state_guard().try_lock();
    if (got) ctl._state_guard().unlock();
    return got;
  });
  EXPECT_TRUE(free.get());
}

}  // namespace
}  // namespace rota_engine
