#include <cmath>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "autopilot/hosting_session.h"
#include "autopilot/role_record.h"
#include "common/text.h"
#include "common/trace.h"
#include "testing/scripted_channel.h"
#include "testing/wait.h"
#include "worker_fixture.h"

namespace {

using namespace worker_test;

// A worker's end, waited for under the common bound of real time.
const double JOIN_S = std::chrono::duration<double>(testkit::WAIT_BOUND).count();
using rally_test::count_lines;
using rally_test::has_line;
using titan_runner::TitanRunner;

TEST(WorkerRecordsTest, KeysNamesAndFreshRecords) {
  EXPECT_EQ(TitanRunner::key({{"key", "k1"}, {"title", "T"}, {"hwnd", 5}}), "k1");
  EXPECT_EQ(TitanRunner::key({{"key", ""}, {"title", "T"}, {"hwnd", 5}}), "T");
  EXPECT_EQ(TitanRunner::key({{"title", ""}, {"hwnd", 5}}), "5");
  // The key is the stored value's text; a stored null handle is a handle.
  const std::vector<std::pair<Json, std::string>> as_text = {
      {{{"key", 5}, {"hwnd", 1}}, "5"},
      {{{"key", true}, {"hwnd", 1}}, "True"},
      {{{"key", 1.5}, {"hwnd", 1}}, "1.5"},
      {{{"key", Json::array({"k"})}, {"hwnd", 1}}, "['k']"},
      {{{"hwnd", 5.0}}, "5.0"},
      {{{"hwnd", " 5 "}}, " 5 "},
      {{{"hwnd", true}}, "True"},
      {{{"hwnd", nullptr}}, "None"},
      {{{"key", 0}, {"title", nullptr}, {"hwnd", 9}}, "None"},
  };
  for (const auto& [acc, want] : as_text) EXPECT_EQ(TitanRunner::key(acc), want) << acc.dump();
  EXPECT_THROW(TitanRunner::key({{"title", ""}}), std::invalid_argument);
  EXPECT_FALSE(TitanRunner::multi({{"app_slot", 0}}));
  EXPECT_TRUE(TitanRunner::multi({{"app_slot", 2}}));
  EXPECT_TRUE(TitanRunner::multi({{"role", {{"name", "A"}}}}));

  WorkerRig rig;
  auto a = rig.args({account("A"), account("B"), account("A", {{"label", "A2"}})});
  a.stopped_keys = {"B", "nobody"};
  TitanRunner w(std::move(a));
  const auto snap = w.snapshot();
  EXPECT_EQ(snap.queue, "—");
  EXPECT_EQ(snap.state, "启动中");
  EXPECT_EQ(snap.stamina, std::nullopt);
  ASSERT_EQ(snap.accounts.size(), 2u);  // one record per key
  EXPECT_EQ(snap.accounts[1].done, "已手动停止");
  EXPECT_TRUE(snap.accounts[1].stopped);
  EXPECT_EQ(w._account_by_key("A")->value("label", ""), "A");
  EXPECT_TRUE(w.has_open_accounts());
  EXPECT_FALSE(w.is_account_stopped("nobody"));
  w._say("x");
  EXPECT_EQ(rig.logs().back(), "[自动巨兽·#1] x");
  EXPECT_FALSE(w.alive());
}

TEST(WorkerRecordsTest, FreshStatsAliveOpenAndWaits) {
  WorkerRig rig;
  std::atomic<int> asked{0};
  auto a = rig.args({account("A"), account("B")});
  a.is_running = [&] {
    ++asked;
    return rig.running.load();
  };
  TitanRunner w(std::move(a));
  const Json fresh = w.stats->snapshot();
  EXPECT_EQ(fresh, (Json{{"queue", "—"},
                         {"launched", 0},
                         {"failed", 0},
                         {"avoided", 0},
                         {"state", "启动中"},
                         {"stop_reason", ""},
                         {"stamina", nullptr},
                         {"config", ""},
                         {"account", ""}}));

  // An inactive worker is not alive and does not ask the run.
  EXPECT_FALSE(w.alive());
  EXPECT_FALSE(w.sleep(5));
  EXPECT_EQ(asked.load(), 0);
  EXPECT_FALSE(w.is_account_draining("A"));

  w.set_active(true);
  const double t0 = rig.clock->monotonic();
  EXPECT_TRUE(w.sleep(0));
  EXPECT_DOUBLE_EQ(rig.clock->monotonic(), t0);
  EXPECT_TRUE(w.sleep(5));
  EXPECT_NEAR(rig.clock->monotonic() - t0, 5.0, 0.11);

  // The delay ends within a step once the last open account is stopped by hand.
  int polls = 0;
  auto b = rig.args({account("A")});
  TitanRunner* self = nullptr;
  b.is_running = [&] {
    if (++polls == 20 && self) self->stop_account("A");
    return true;
  };
  TitanRunner d(std::move(b));
  self = &d;
  d.set_active(true);
  const double t1 = rig.clock->monotonic();
  EXPECT_FALSE(d._sleep_delay(30));
  EXPECT_TRUE(d.alive());
  EXPECT_LT(rig.clock->monotonic() - t1, 2.0);

  auto c = rig.args({account("A"), account("B")});
  c.stopped_keys = {"A", "B"};
  EXPECT_FALSE(TitanRunner(std::move(c)).has_open_accounts());
}

TEST(WorkerStopTest, StopAndResumeBookkeeping) {
  WorkerRig rig;
  TitanRunner w(rig.args({account("A"), account("B")}));
  EXPECT_FALSE(w.stop_account("nobody"));
  EXPECT_TRUE(w.stop_account("A"));
  EXPECT_EQ(rig.logs().back(), "[自动巨兽·#1] A: 已手动停止，其余账号继续");
  EXPECT_FALSE(w.stop_account("A"));
  EXPECT_TRUE(w.stop_account("B", "另有原因"));
  EXPECT_EQ(rig.logs().back(), "[自动巨兽·#1] B: 已手动停止");
  EXPECT_FALSE(w.has_open_accounts());
  const auto logged = rig.logs().size();
  EXPECT_FALSE(w.resume_account("nobody"));
  EXPECT_EQ(rig.logs().size(), logged);
  EXPECT_TRUE(w.resume_account("B"));
  EXPECT_EQ(w.record("B")->done, "另有原因");  // another reason keeps the account ended
  EXPECT_FALSE(w.has_open_accounts());
  EXPECT_TRUE(w.resume_account("A"));
  EXPECT_EQ(rig.logs().back(), "[自动巨兽·#1] A: 已恢复，重新加入集结轮换");
  EXPECT_TRUE(w.has_open_accounts());
  EXPECT_FALSE(w.resume_account("A"));

  w.stop("第一");
  w.stop();
  EXPECT_EQ(w.snapshot().stop_reason, "第一");
  EXPECT_EQ(w.snapshot().state, "第一");
}

TEST(WorkerStopTest, OnlyTheShownTheRunningOrTheLastAccountStopsTheSession) {
  WorkerRig rig;
  TitanRunner w(rig.args({account("A"), account("B"), account("C")}));
  w.set_session(rig.session);
  w.set_current("B");
  EXPECT_TRUE(w.stop_account("A"));  // neither running nor shown
  EXPECT_FALSE(rig.session->cancelled());
  const auto logged = rig.logs().size();
  EXPECT_FALSE(w.stop_account("A"));
  EXPECT_EQ(rig.logs().size(), logged);
  EXPECT_TRUE(w.stop_account("B"));  // shown while no turn runs
  EXPECT_TRUE(rig.session->cancelled());
  rig.session->resume();
  w.set_current("A");
  EXPECT_TRUE(w.stop_account("C"));  // the last open one
  EXPECT_TRUE(rig.session->cancelled());
  EXPECT_EQ(rig.logs().back(), "[自动巨兽·#1] C: 已手动停止");
}

TEST(WorkerSwitchTest, PathsOfASwitch) {
  const Json plain = {{"hwnd", 77}, {"title", "MuMu-1"}, {"label", "P"}, {"key", "P"}};
  const Json slot_only = {{"hwnd", 77}, {"label", "S"}, {"key", "S"}, {"app_slot", 1}, {"package", "com.gof.china"}};
  const Json twin = account("T", {{"app_slot", 2}, {"package", "com.gof.china"}});
  const Json other = account("O", {{"app_slot", 3}, {"package", "com.gof.china.bilibili"}});
  const Json no_pkg = account("N", {{"app_slot", 4}, {"package", ""}});
  struct Case {
    const char* what;
    Json acc;
    bool home_ok;
    bool ok;
    std::vector<std::string> calls;
    std::vector<std::string> logs;
  };
  const std::vector<Case> cases = {
      {"no role, no app", plain, true, true, {}, {}},
      {"app only: checked, not switched",
       slot_only,
       true,
       true,
       {"app:com.gof.china close:com.gof.china.bilibili", "home", "verify"},
       {"[自动巨兽·#1] 切换到 S"}},
      {"same package is never closed",
       twin,
       true,
       true,
       {"app:com.gof.china close:com.gof.china.bilibili", "home", "role:T"},
       {"[自动巨兽·#1] 切换到 T", "[自动巨兽·#1] 已切换到「T」，核对通过"}},
      {"app slot without package: no app switch",
       no_pkg,
       true,
       true,
       {"home", "role:N"},
       {"[自动巨兽·#1] 切换到 N", "[自动巨兽·#1] 已切换到「N」，核对通过"}},
      {"no way home",
       twin,
       false,
       false,
       {"app:com.gof.china close:com.gof.china.bilibili", "home"},
       {"[自动巨兽·#1] 切换到 T", "[自动巨兽·#1] 切号前没能回到主界面"}},
  };
  for (const auto& c : cases) {
    WorkerRig rig;
    rig.session->home_ok = c.home_ok;
    const Json acc = c.acc;
    TitanRunner w(rig.args({plain, slot_only, twin, other, no_pkg}));
    w.set_active(true);
    w.set_session(rig.session);
    EXPECT_EQ(w.switch_to(acc), c.ok) << c.what;
    EXPECT_EQ(rig.session->calls(), c.calls) << c.what;
    EXPECT_EQ(rig.logs(), c.logs) << c.what;
    EXPECT_EQ(w.current(), c.ok ? std::optional<std::string>(TitanRunner::key(acc)) : std::nullopt) << c.what;
    if (c.ok) {
      // Already shown: nothing more happens.
      const auto calls = rig.session->calls().size();
      const auto logs = rig.logs().size();
      EXPECT_TRUE(w.switch_to(acc)) << c.what;
      EXPECT_EQ(rig.session->calls().size(), calls) << c.what;
      EXPECT_EQ(rig.logs().size(), logs) << c.what;
    }
  }
}

// The name in the switch line is the label when it is set, else the title,
// each as its stored text; the app switch takes the packages the same way,
// and a package that is no value, zero or false is no package.
TEST(WorkerSwitchTest, StoredNamesAndPackagesAreTheirTexts) {
  const Json base = {{"hwnd", 77}, {"title", "MuMu-1"}, {"app_slot", 1}};
  const auto with = [&base](Json more) {
    Json a = base;
    a.update(more);
    return a;
  };
  struct Case {
    Json acc;
    std::string line;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {with({{"key", "a"}, {"label", 0}, {"package", 5}}), "切换到 MuMu-1", {"app:5 close:True", "home", "verify"}},
      {with({{"key", "b"}, {"label", true}, {"package", 0}}), "切换到 True", {"home", "verify"}},
      {with({{"key", "c"}, {"label", ""}, {"title", nullptr}}), "切换到 None", {"home", "verify"}},
      {with({{"key", "d"}, {"label", 2.0}, {"package", "p"}}),
       "切换到 2.0",
       {"app:p close:5 close:True", "home", "verify"}},
  };
  const std::vector<Json> window = {with({{"key", "x"}, {"package", 5}}), with({{"key", "y"}, {"package", false}}),
                                    with({{"key", "z"}, {"package", true}}), with({{"key", "w"}, {"package", 0.0}})};
  for (const auto& c : cases) {
    WorkerRig rig;
    std::vector<Json> accounts = window;
    accounts.push_back(c.acc);
    TitanRunner w(rig.args(accounts));
    w.set_active(true);
    w.set_session(rig.session);
    EXPECT_TRUE(w.switch_to(c.acc)) << c.acc.dump();
    EXPECT_EQ(rig.logs(), std::vector<std::string>{"[自动巨兽·#1] " + c.line}) << c.acc.dump();
    EXPECT_EQ(rig.session->calls(), c.calls) << c.acc.dump();
  }
}

TEST(WorkerTurnTest, SwitchesFillsAndKeepsWhatItLearned) {
  WorkerRig rig;
  TitanRunner w(rig.args({account("A")}));
  w.set_active(true);
  w.set_session(rig.session);
  EXPECT_EQ(w.run_account(account("A")), "full");
  auto rec = w.record("A");
  EXPECT_EQ(rec->launched, 2);
  EXPECT_EQ(rec->capacity, 2);
  EXPECT_EQ(rec->queue, "2/2");
  EXPECT_EQ(rec->stamina, 85);
  EXPECT_TRUE(rec->cleared.contains("8"));
  EXPECT_EQ(w.current(), "A");
  EXPECT_EQ(w.running_key(), std::nullopt);
  const auto snap = w.snapshot();
  EXPECT_EQ(snap.account, "A");
  EXPECT_EQ(snap.config, "8级(备选7) · 3分钟 · 默认编队");
  EXPECT_EQ(snap.launched, 2);
  EXPECT_EQ(rig.session->calls(), (std::vector<std::string>{"home", "role:A"}));
  EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 已切换到「A」，核对通过"));
  // The same account again: no switch, and the level rest is remembered.
  EXPECT_EQ(w.run_account(account("A")), "full");
  EXPECT_EQ(rig.session->calls().size(), 2u);
}

TEST(WorkerTurnTest, OutcomesRestOrFinishTheAccount) {
  struct Case {
    const char* what;
    e2e::RallyWorld world;
    Json more;
    bool switch_ok;
    std::string reason;
    double rest;
    std::string done;
    std::string log;
  };
  e2e::RallyWorld empty;
  empty.beasts = {};
  e2e::RallyWorld tired;
  tired.stamina = "10";
  const std::vector<Case> cases = {
      {"switch fails", {}, {}, false, "error", 300, "", "A: 切号失败, 5 分钟后再试"},
      {"no beast", empty, {}, true, "no_beast", 600, "", "A: 主等级和备选等级都没搜到巨兽, 10 分钟后再试"},
      {"limit",
       {},
       {{"params", {{"level", 7}, {"minutes", 3}, {"max_launch", 1}}}},
       true,
       "limit",
       0,
       "达到次数",
       "A: 达到次数, 本次不再给这个号集结"},
      {"stamina", tired, {}, true, "stamina", 0, "体力不足", "A: 体力不足, 本次不再给这个号集结"},
  };
  for (const auto& c : cases) {
    WorkerRig rig(c.world);
    if (!c.switch_ok)
      rig.session->switch_answer = [](const std::string&) { return common::TaskResult{false, "没进入角色管理页"}; };
    const Json acc = account("A", c.more);
    TitanRunner w(rig.args({acc}));
    w.set_active(true);
    w.set_session(rig.session);
    const double t0 = common::now();
    EXPECT_EQ(w.run_account(acc), c.reason) << c.what;
    const auto rec = w.record("A");
    if (c.rest > 0) {
      EXPECT_NEAR(rec->skip_until - t0, c.rest, 60.0) << c.what;
    } else {
      EXPECT_EQ(rec->skip_until, 0.0) << c.what;
    }
    EXPECT_EQ(rec->done, c.done) << c.what;
    EXPECT_TRUE(has_line(rig.logs(), c.log)) << c.what;
  }
}

// What a turn learned is kept however its fill ends: stopped by hand after
// the first march, or broken by an error on the way.
TEST(WorkerTurnTest, AStopOrAnErrorDuringTheFillStillSavesTheTurn) {
  {
    WorkerRig rig;
    TitanRunner* self = nullptr;
    auto a = rig.args({account("A"), account("B")});
    a.log = [&rig, &self](const std::string& line) {
      {
        std::lock_guard lock(rig.log_mutex);
        rig.logs_.push_back(line);
      }
      if (self && line.find("集结已出征") != std::string::npos) self->stop_account("A");
    };
    TitanRunner w(std::move(a));
    self = &w;
    w.set_active(true);
    w.set_session(rig.session);
    EXPECT_EQ(w.run_account(account("A")), "account_stopped");
    const auto rec = w.record("A");
    EXPECT_EQ(rec->launched, 1);
    EXPECT_EQ(rec->queue, "0/2");
    EXPECT_EQ(rec->done, "已手动停止");
    EXPECT_EQ(rec->skip_until, 0.0);
    EXPECT_EQ(w.running_key(), std::nullopt);
    EXPECT_FALSE(has_line(rig.logs(), "再试"));
  }
  {
    WorkerRig rig;
    TitanRunner w(rig.args({account("A")}));
    w.set_active(true);
    w.set_session(rig.session);
    rig.script.on_enter([](const std::string& screen) {
      if (screen == "dialog0") throw std::runtime_error("画面丢了");
    });
    EXPECT_THROW(w.run_account(account("A")), std::runtime_error);
    EXPECT_EQ(w.running_key(), std::nullopt);
    EXPECT_FALSE(w.is_account_draining("A"));
    EXPECT_TRUE(w.record("A")->cleared.contains("8"));  // the search's miss outlives the error
    EXPECT_EQ(w.record("A")->launched, 0);
  }
  {  // A fill that ends in errors rests the account two minutes.
    e2e::RallyWorld dead;
    dead.dead_popup = true;
    WorkerRig rig(dead);
    TitanRunner w(rig.args({account("A")}));
    w.set_active(true);
    w.set_session(rig.session);
    EXPECT_EQ(w.run_account(account("A")), "error");
    EXPECT_NEAR(w.record("A")->skip_until - common::now(), 120.0, 1.0);
    EXPECT_EQ(w.record("A")->done, "");
    EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] A: 连续失败, 2 分钟后再试"));
  }
}

// The cap on launches holds over the account's turns: what earlier turns
// launched is taken off it.
TEST(WorkerTurnTest, TheLaunchCapCountsTheLaunchesOfEarlierTurns) {
  WorkerRig rig;  // two queues
  const Json acc = account("A", {{"params", {{"level", 7}, {"minutes", 3}, {"max_launch", 3}}}});
  TitanRunner w(rig.args({acc}));
  w.set_active(true);
  w.set_session(rig.session);
  EXPECT_EQ(w.run_account(acc), "full") << common::join(rig.logs(), "\n");
  EXPECT_EQ(w.record("A")->launched, 2);
  // By the next turn the marches are back and the account has four queues:
  // one launch is left of the three.
  e2e::RallyWorld roomy;
  roomy.capacity = 4;
  e2e::describe_rally(rig.script, roomy);
  EXPECT_EQ(w.run_account(acc), "limit") << common::join(rig.logs(), "\n");
  EXPECT_EQ(w.record("A")->launched, 3);
  EXPECT_EQ(w.record("A")->done, "达到次数");
}

// A cap of more digits than a count holds caps nothing the account can reach.
TEST(WorkerTurnTest, ALaunchCapTooLongForACountIsNoCapReached) {
  for (const Json& cap : {Json("99999999999999999999"), Json(1e20)}) {
    SCOPED_TRACE(cap.dump());
    WorkerRig rig;  // two queues
    const Json acc = account("A", {{"params", {{"level", 7}, {"minutes", 3}, {"max_launch", cap}}}});
    TitanRunner w(rig.args({acc}));
    w.set_active(true);
    w.set_session(rig.session);
    EXPECT_EQ(w.run_account(acc), "full") << common::join(rig.logs(), "\n");
    EXPECT_EQ(w.record("A")->launched, 2);
    EXPECT_EQ(w.record("A")->done, "");
  }
}

// A sibling's package is closed over adb when this account's app starts: an
// unsafe one refuses the switch before anything reaches the device.
TEST(WorkerTurnTest, ACloneAppsIdIsSwitchedLikeAnyOtherApp) {
  // A clone app's id carries its Android user after the package; the device
  // layer checks and splits it where it builds the command.
  WorkerRig rig;
  const Json a = account("A", {{"app_slot", 1}, {"package", "com.gof.china"}});
  const Json b = account("B", {{"app_slot", 2}, {"package", "com.gof.china:u10"}});
  TitanRunner w(rig.args({a, b}));
  w.set_active(true);
  w.set_session(rig.session);
  w.run_account(b);
  ASSERT_FALSE(rig.session->calls().empty());
  EXPECT_EQ(rig.session->calls().front(), "app:com.gof.china:u10 close:com.gof.china");
  EXPECT_EQ(w.current(), "B");
}

TEST(WorkerTurnTest, ASwitchFailedByAStopRestsNothingAndCountsNothing) {
  for (const bool stopped_meanwhile : {true, false}) {
    WorkerRig rig;
    TitanRunner w(rig.args({account("A"), account("B")}));
    w.set_active(true);
    w.set_session(rig.session);
    w.set_current("B");
    w.stats->set("queue", "1/3");
    rig.session->switch_answer = [&](const std::string&) {
      if (stopped_meanwhile) w.stop_account("A");
      return common::TaskResult{false, ""};
    };
    const double t0 = common::now();
    const std::string reason = w.run_account(account("A"));
    const auto rec = w.record("A");
    const auto snap = w.snapshot();
    // Another account was on screen and A has no queue read yet.
    EXPECT_EQ(snap.queue, "—");
    EXPECT_EQ(w.running_key(), std::nullopt);
    if (stopped_meanwhile) {
      EXPECT_EQ(reason, "account_stopped");
      EXPECT_EQ(w.current(), std::nullopt);
      EXPECT_EQ(rec->skip_until, 0.0);
      EXPECT_EQ(snap.failed, 0);
      EXPECT_FALSE(has_line(rig.logs(), "A: 切号失败, 5 分钟后再试"));
    } else {
      EXPECT_EQ(reason, "error");
      EXPECT_EQ(w.current(), "B");
      EXPECT_NEAR(rec->skip_until - t0, 300.0, 1.0);
      EXPECT_EQ(snap.failed, 1);
      EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] A: 切号失败, 5 分钟后再试"));
    }
  }
}

TEST(WorkerTurnTest, StoppedAccountIsNotTouched) {
  WorkerRig rig;
  auto a = rig.args({account("A")});
  a.stopped_keys = {"A"};
  TitanRunner w(std::move(a));
  w.set_active(true);
  w.set_session(rig.session);
  EXPECT_EQ(w.run_account(account("A")), "account_stopped");
  EXPECT_TRUE(rig.session->calls().empty());
  EXPECT_EQ(w.snapshot().account, "");
}

TEST(WorkerThreadTest, RotatesUntilFullThenWaitsAndStopsCleanly) {
  WorkerRig rig;
  TitanRunner w(rig.args({account("A"), account("B")}));
  w.start();
  ASSERT_TRUE(eventually([&] { return w.snapshot().state == "所有号队列已满, 60秒后复查"; }));
  const auto snap = w.snapshot();
  EXPECT_EQ(snap.accounts[0].launched, 2);
  EXPECT_EQ(snap.accounts[1].launched, 0);
  EXPECT_EQ(snap.accounts[1].queue, "2/2");
  w.stop();
  EXPECT_TRUE(w.join(JOIN_S));
  EXPECT_EQ(w.snapshot().state, "已停止");
  EXPECT_FALSE(w.snapshot().active);
  EXPECT_EQ(rig.finished.load(), 1);
  EXPECT_EQ(rig.sessions_made.load(), 1);
  EXPECT_TRUE(rig.script.channel()->closed());
}

// A stop pressed right after the start, before the worker's thread has
// begun: the thread does not mark the worker running again, so it ends with
// the stop's reason. Tried many times, as the thread may begin at any point.
TEST(WorkerThreadTest, AStopRightAfterTheStartHolds) {
  for (int i = 0; i < 50; ++i) {
    WorkerRig rig;
    auto a = rig.args({account("A")});
    std::atomic<bool> stopped{false}, running_after_stop{false};
    TitanRunner* self = nullptr;
    a.session_fn = [&]() -> std::shared_ptr<titan_runner::WorkerSession> {
      if (stopped.load() && self->active()) running_after_stop = true;
      ++rig.sessions_made;
      return rig.session;
    };
    TitanRunner w(std::move(a));
    self = &w;
    w.start();
    w.stop("已手动停止");
    stopped = true;
    EXPECT_FALSE(w.active()) << i;
    ASSERT_TRUE(w.join(JOIN_S)) << i;
    EXPECT_FALSE(running_after_stop.load()) << i;
    EXPECT_FALSE(w.active()) << i;
    EXPECT_EQ(w.snapshot().state, "已手动停止") << i;
    EXPECT_EQ(rig.finished.load(), 1) << i;
  }
}

// A role switch whose session fails with an error (a tap a stop refused, or
// not carried out at all) ends the run as that error: the error is told and
// stays the stop reason, over the stop's own reason or none. Only a stop by
// hand of the switching account itself ends just its turn: the rest go on.
TEST(WorkerThreadTest, AnErrorRaisedDuringASwitchEndsTheRunUnlessItsAccountWasStopped) {
  const std::string why = "角色卡点击未执行：请检查模拟器前台激活、窗口可见性及权限级别";
  enum class Stop { None, Worker, WorkerNoReason, OtherAccount, ThisAccount };
  for (const Stop stop : {Stop::None, Stop::Worker, Stop::WorkerNoReason, Stop::OtherAccount, Stop::ThisAccount}) {
    SCOPED_TRACE(static_cast<int>(stop));
    WorkerRig rig;
    TitanRunner w(rig.args({account("A"), account("B")}));
    std::atomic<int> raised{0};
    rig.session->switch_answer = [&](const std::string& name) -> common::TaskResult {
      if (name != "A" || raised.load() > 0) return {true, ""};
      ++raised;
      if (stop == Stop::Worker) w.stop("已手动停止");
      if (stop == Stop::WorkerNoReason) w.stop();
      if (stop == Stop::OtherAccount) w.stop_account("B");
      if (stop == Stop::ThisAccount) w.stop_account("A");
      throw std::runtime_error(why);
    };
    w.start();
    if (stop == Stop::ThisAccount) {
      ASSERT_TRUE(eventually([&] { return w.snapshot().state == "队列已满 2/2, 10秒后复查"; }));
      EXPECT_EQ(w.record("B")->launched, 2);
      EXPECT_EQ(w.record("A")->done, "已手动停止");
      EXPECT_EQ(w.record("A")->skip_until, 0.0);
      EXPECT_EQ(w.snapshot().failed, 0);
      EXPECT_FALSE(has_line(rig.logs(), "出错"));
      EXPECT_FALSE(has_line(rig.logs(), "切号失败"));
      w.stop("已手动停止");
      ASSERT_TRUE(w.join(JOIN_S));
      EXPECT_EQ(w.snapshot().stop_reason, "已手动停止");
      continue;
    }
    ASSERT_TRUE(w.join(JOIN_S));
    const auto snap = w.snapshot();
    EXPECT_EQ(snap.stop_reason, "出错: " + why);
    EXPECT_EQ(snap.state, "出错: " + why);
    EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 出错: " + why));
    EXPECT_EQ(count_lines(rig.session->calls(), "role:B"), 0);
    EXPECT_EQ(w.running_key(), std::nullopt);
    EXPECT_EQ(rig.finished.load(), 1);
    EXPECT_TRUE(rig.script.channel()->closed());
  }
}

TEST(WorkerThreadTest, StopOneAccountWhileItRunsThenResumeIt) {
  WorkerRig rig;
  rig.session->gate_name = "A";
  TitanRunner w(rig.args({account("A"), account("B")}));
  w.start();
  rig.session->wait_at_gate();
  EXPECT_EQ(w.running_key(), "A");
  EXPECT_TRUE(w.stop_account("A"));
  EXPECT_TRUE(w.is_account_draining("A"));
  EXPECT_TRUE(rig.session->cancelled());
  rig.session->open_gate();
  // B goes on with the same session; A took no rally.
  ASSERT_TRUE(eventually([&] { return w.snapshot().state == "队列已满 2/2, 10秒后复查"; }));
  EXPECT_EQ(w.record("A")->launched, 0);
  EXPECT_EQ(w.record("B")->launched, 2);
  EXPECT_FALSE(w.is_account_draining("A"));
  EXPECT_TRUE(w.resume_account("A"));
  ASSERT_TRUE(eventually([&] { return count_lines(rig.session->calls(), "role:A") >= 2; }));
  ASSERT_TRUE(eventually([&] { return w.snapshot().state == "所有号队列已满, 60秒后复查"; }));
  w.stop("已手动停止");
  EXPECT_TRUE(w.join(JOIN_S));
  EXPECT_EQ(w.snapshot().state, "已手动停止");
}

TEST(WorkerThreadTest, EveryAccountEndedStopsTheWorker) {
  e2e::RallyWorld tired;
  tired.stamina = "10";
  WorkerRig rig(tired);
  TitanRunner w(rig.args({account("A"), account("B")}));
  w.start();
  ASSERT_TRUE(eventually([&] { return rig.finished.load() == 1; }));
  EXPECT_TRUE(w.join(JOIN_S));
  EXPECT_EQ(w.snapshot().stop_reason, "全部结束 · 体力不足");
  EXPECT_TRUE(has_line(rig.logs(), "所有号都已结束(体力不足)"));
}

TEST(WorkerThreadTest, NothingOpenOrABrokenSessionEndsTheRun) {
  {
    WorkerRig rig;
    auto a = rig.args({account("A")});
    a.stopped_keys = {"A"};
    TitanRunner w(std::move(a));
    w.run();
    EXPECT_EQ(w.snapshot().state, "已手动停止");
    EXPECT_EQ(rig.sessions_made.load(), 0);
    EXPECT_EQ(rig.finished.load(), 1);
  }
  {
    WorkerRig rig;
    auto a = rig.args({account("A")});
    a.session_fn = []() -> std::shared_ptr<titan_runner::WorkerSession> { throw std::runtime_error("boom"); };
    TitanRunner w(std::move(a));
    w.run();
    EXPECT_EQ(w.snapshot().state, "出错: boom");
    EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 出错: boom"));
    EXPECT_EQ(rig.finished.load(), 1);
  }
  {
    // A stop during the start delay: no session is made.
    WorkerRig rig;
    auto a = rig.args({account("A")});
    a.initial_delay = 30.0;
    TitanRunner w(std::move(a));
    // The fake clock would run the whole delay before the stop comes in: its
    // time moves only once the stop was sent.
    std::atomic<bool> stopped{false};
    rig.clock->on_advance([&stopped](double) { EXPECT_TRUE(testkit::wait_until([&] { return stopped.load(); })); });
    w.start();
    // The way the program stops: the rally's own flag first, then the worker.
    rig.running = false;
    w.stop();
    stopped = true;
    EXPECT_TRUE(w.join(JOIN_S));
    EXPECT_EQ(rig.sessions_made.load(), 0);
    EXPECT_EQ(w.snapshot().state, "已停止");
    EXPECT_EQ(rig.finished.load(), 1);
  }
}

// A thread that does not end within the wait is left to itself: the wait
// says so in the error log, not in the rally's own log.
TEST(WorkerThreadTest, AThreadThatWillNotEndIsToldInTheErrorLogOnly) {
  std::vector<std::string> traced;
  std::mutex trace_mutex;
  common::reset_trace_limits();
  common::set_trace_sink([&](const std::string& l) {
    std::lock_guard lock(trace_mutex);
    traced.push_back(l);
  });
  {
    WorkerRig rig;
    auto a = rig.args({account("A")});
    std::atomic<bool> entered{false}, release{false};
    a.session_fn = [&]() -> std::shared_ptr<titan_runner::WorkerSession> {
      entered = true;
      EXPECT_TRUE(testkit::wait_until([&] { return release.load(); }));
      throw std::runtime_error("released");
    };
    TitanRunner w(std::move(a));
    w.start();
    ASSERT_TRUE(testkit::wait_until([&] { return entered.load(); }));
    EXPECT_FALSE(w.join(0.05));
    for (const auto& l : rig.logs()) EXPECT_EQ(l.find("工作线程"), std::string::npos) << l;
    {
      std::lock_guard lock(trace_mutex);
      ASSERT_EQ(traced.size(), 1u);
      EXPECT_NE(traced[0].find("worker thread did not end"), std::string::npos) << traced[0];
    }
    release = true;
    EXPECT_TRUE(w.join(JOIN_S));
  }
  common::set_trace_sink({});
}

TEST(WorkerRotationTest, EveryAccountEndedNamesItsReasons) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> stops;  // account, reason
    std::string log;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{{"A", "已手动停止"}, {"B", "已手动停止"}, {"C", "已手动停止"}}, "所有号都已手动停止", "已手动停止"},
      {{{"A", "已手动停止"}, {"B", "达到次数"}, {"C", "达到次数"}},
       "所有号都已结束(已手动停止、达到次数)",
       "全部结束 · 已手动停止、达到次数"},
      {{{"A", "另有原因"}, {"B", "已手动停止"}, {"C", "已手动停止"}},
       "所有号都已结束(另有原因、已手动停止)",
       "全部结束 · 另有原因、已手动停止"},
  };
  for (const auto& c : cases) {
    WorkerRig rig;
    TitanRunner w(rig.args({account("A"), account("B"), account("C")}));
    for (const auto& [k, why] : c.stops) w.stop_account(k, why);
    w.set_active(true);
    w._run_loop();
    EXPECT_EQ(rig.logs().back(), "[自动巨兽·#1] " + c.log);
    EXPECT_EQ(count_lines(rig.logs(), c.log), 1);
    EXPECT_EQ(w.snapshot().stop_reason, c.reason);
    EXPECT_EQ(w.snapshot().state, c.reason);
    EXPECT_FALSE(w.active());
  }
  // No account at all: nothing to name.
  WorkerRig rig;
  TitanRunner w(rig.args({}));
  w.set_active(true);
  w._run_loop();
  EXPECT_EQ(rig.logs().back(), "[自动巨兽·#1] 所有号都已结束()");
  EXPECT_EQ(w.snapshot().stop_reason, "全部结束 · ");
}

// A deferral shows the unclamped seconds left and waits at most 120 s.
TEST(WorkerRotationTest, NothingDueShowsTheSecondsLeftAndWaitsClamped) {
  e2e::RallyWorld empty;
  empty.beasts = {};
  WorkerRig rig(empty);
  std::vector<std::pair<std::string, double>> seen;  // state texts as they change
  TitanRunner* self = nullptr;
  auto a = rig.args({account("A")});
  a.is_running = [&] {
    if (!self) return true;
    const std::string st = self->snapshot().state;
    if (seen.empty() || seen.back().first != st) seen.emplace_back(st, common::monotonic());
    return seen.size() < 3;
  };
  TitanRunner w(std::move(a));
  w.set_active(true);
  w.set_session(rig.session);
  ASSERT_EQ(w.run_account(account("A")), "no_beast");
  rig.clock->advance(w.record("A")->skip_until - common::now() - 290.7);
  self = &w;
  w._run_loop();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].first, "暂时没有可打的号, 290秒后再试");
  EXPECT_EQ(seen[2].first, "暂时没有可打的号, 170秒后再试");
  EXPECT_NEAR(seen[2].second - seen[1].second, 120.0, 0.3);
}

// A round in which every served account came back full waits the interval,
// at least a minute while two or more accounts are open, and shows whole seconds.
TEST(WorkerRotationTest, AnAllFullRoundWaitsTheIntervalOrAMinuteForSeveral) {
  struct Case {
    std::vector<std::string> names;
    double interval;
    std::string text;
    double wait;
  };
  const std::vector<Case> cases = {
      {{"A"}, 10.9, "队列已满 2/2, 10秒后复查", 10.9},
      {{"A", "B"}, 10.0, "所有号队列已满, 60秒后复查", 60.0},
      {{"A", "B"}, 90.0, "所有号队列已满, 90秒后复查", 90.0},
  };
  for (const auto& c : cases) {
    e2e::RallyWorld full;
    full.used = 2;
    full.start_in_town = false;
    WorkerRig rig(full);
    std::vector<Json> accounts;
    for (const auto& n : c.names) accounts.push_back(account(n));
    auto a = rig.args(accounts);
    a.interval = c.interval;
    TitanRunner* self = nullptr;
    std::string last;
    std::vector<double> shown;  // when the waiting text was set
    const double give_up = common::monotonic() + 600.0;
    a.is_running = [&] {
      if (!self) return true;
      const std::string st = self->snapshot().state;
      if (st != last && (last = st) == c.text) shown.push_back(common::monotonic());
      return shown.size() < 2 && common::monotonic() < give_up;
    };
    TitanRunner w(std::move(a));
    w.set_active(true);
    w.set_session(rig.session);
    self = &w;
    w._run_loop();
    ASSERT_EQ(shown.size(), 2u) << c.text;
    EXPECT_NEAR(shown[1] - shown[0], c.wait, 0.3) << c.text;
  }
}

// An endless or undefined interval has no whole seconds to show: the all-full
// round ends the rotation with that error; a finite one waits as any other.
TEST(WorkerRotationTest, AnAllFullRoundOfAnIntervalWithoutWholeSecondsIsAnError) {
  const std::pair<double, std::string> cases[] = {
      {HUGE_VAL, "cannot convert float infinity to integer"},
      {-HUGE_VAL, "cannot convert float infinity to integer"},
      {std::nan(""), "cannot convert float NaN to integer"},
      {1e19, ""},
  };
  for (const auto& [interval, error] : cases) {
    e2e::RallyWorld full;
    full.used = 2;
    full.start_in_town = false;
    WorkerRig rig(full);
    auto a = rig.args({account("A")});
    a.interval = interval;
    TitanRunner* self = nullptr;
    a.is_running = [&] { return !self || self->snapshot().state.find("秒后复查") == std::string::npos; };
    TitanRunner w(std::move(a));
    w.set_active(true);
    w.set_session(rig.session);
    self = &w;
    try {
      w._run_loop();
      EXPECT_EQ(error, "") << interval;
      EXPECT_EQ(w.snapshot().state, "队列已满 2/2, 10000000000000000000秒后复查");
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), error) << interval;
    }
  }
}

TEST(WorkerThreadTest, EveryAccountStoppedDuringTheStartDelayMakesNoSession) {
  WorkerRig rig;
  auto a = rig.args({account("A"), account("B")});
  a.initial_delay = 30.0;
  TitanRunner* self = nullptr;
  int polls = 0;
  a.is_running = [&] {
    if (++polls == 10 && self) {
      self->stop_account("A");
      self->stop_account("B");
    }
    return true;
  };
  TitanRunner w(std::move(a));
  self = &w;
  const double t0 = common::monotonic();
  w.run();
  EXPECT_LT(common::monotonic() - t0, 2.0);
  EXPECT_EQ(rig.sessions_made.load(), 0);
  EXPECT_EQ(w.snapshot().stop_reason, "已手动停止");
  EXPECT_EQ(w.snapshot().state, "已手动停止");
  EXPECT_FALSE(w.active());
  EXPECT_EQ(rig.finished.load(), 1);
}

TEST(WorkerIdleTest, WakeFlagAndShortWaits) {
  WorkerRig rig;
  TitanRunner w(rig.args({account("A"), account("B")}));
  w.set_active(true);
  w.set_session(rig.session);
  rig.session->stop();
  EXPECT_TRUE(w._wait_idle(0));
  EXPECT_FALSE(rig.session->cancelled());
  w.stop_account("A");
  w.set_active(true);
  w.resume_account("A");
  const double t0 = common::monotonic();
  EXPECT_TRUE(w._wait_idle(120));
  EXPECT_LT(common::monotonic() - t0, 1.0);
  const double t1 = common::monotonic();
  EXPECT_TRUE(w._wait_idle(0.3));
  EXPECT_NEAR(common::monotonic() - t1, 0.3, 0.01);
  w.set_active(false);
  EXPECT_FALSE(w._wait_idle(5));
}

// A protection check that fails is told on every step and ends neither the
// step nor the wait.
TEST(WorkerIdleTest, ABrokenProtectionCheckIsToldEveryStepAndTheWaitEndsOnTime) {
  WorkerRig rig;
  rig.root.broken = "设置读不出";
  TitanRunner w(rig.args({account("A")}));
  w.set_active(true);
  w.set_session(rig.session);
  const double t0 = common::monotonic();
  EXPECT_TRUE(w._wait_idle(1.0));
  EXPECT_NEAR(common::monotonic() - t0, 1.0, 0.01);
  EXPECT_EQ(count_lines(rig.logs(), "[自动巨兽·#1] 自动开罩检查失败：设置读不出"), 5);
}

TEST(WorkerIdleTest, NoProtectionCheckForAShownAccountStoppedByHand) {
  WorkerRig rig;
  rig.enable_shield();
  rig.script.screen("glow", {{"城镇", 0.9, 0.95}}, paint_glow);
  rig.script.start("glow");
  TitanRunner w(rig.args({account("A"), account("B")}));
  w.set_active(true);
  w.set_session(rig.session);
  w.set_current("A");
  w.stop_account("A");
  const int grabs = rig.script.channel()->grabs();
  EXPECT_TRUE(w._wait_idle(1.0));
  EXPECT_EQ(rig.script.channel()->grabs(), grabs);
  EXPECT_EQ(count_lines(rig.session->calls(), "shield"), 0);
  // The account on screen open again: the wait starts with a check.
  w.set_current("B");
  EXPECT_TRUE(w._wait_idle(1.0));
  EXPECT_EQ(count_lines(rig.session->calls(), "shield"), 1);
}

TEST(WorkerShieldTest, GlowRunsTheFlowOncePerQuietPeriod) {
  WorkerRig rig;
  rig.script.screen("glow", {{"城镇", 0.9, 0.95}}, paint_glow);
  rig.script.start("glow");
  TitanRunner w(rig.args({account("A")}));
  w.set_active(true);
  w.set_session(rig.session);
  // Protection off: no capture, the due time stays.
  const int grabs = rig.script.channel()->grabs();
  EXPECT_FALSE(titan_runner::shield_check(w));
  EXPECT_EQ(rig.script.channel()->grabs(), grabs);
  EXPECT_EQ(w._shield_due, 0.0);
  EXPECT_FALSE(titan_runner::_urgent_glow(w, rig.script.frame_of("glow")));

  rig.enable_shield();
  rig.session->shield_run = {{true, "自动开罩：已开罩"}, "none", false, 2};
  w.state("集结中");
  const double now = common::now();
  EXPECT_TRUE(titan_runner::_urgent_glow(w, rig.script.frame_of("glow")));
  EXPECT_TRUE(titan_runner::shield_check(w, now));
  EXPECT_TRUE(rig.session->shield_alive_seen);
  EXPECT_EQ(w.snapshot().avoided, 2);
  EXPECT_EQ(w.snapshot().state, "集结中");
  EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 自动开罩/防撞：发现屏幕周边红光警报，优先处理"));
  EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 自动开罩：已处理"));
  EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 自动开罩：已开罩"));
  // "none" under the glow is quiet for 3 s, for this account only.
  const std::string key = "__default__";
  EXPECT_NEAR(w._shield_quiet[key] - common::now(), 3.0, 0.5);
  EXPECT_FALSE(titan_runner::shield_check(w, common::now() + 1, true));
  EXPECT_FALSE(titan_runner::_urgent_glow(w, rig.script.frame_of("glow")));
  // After the quiet period a forced check runs before the due time.
  const double later = common::now() + 3.5;
  EXPECT_TRUE(titan_runner::shield_check(w, later, true));
  EXPECT_DOUBLE_EQ(w._shield_due, later + 2.0);
  EXPECT_EQ(count_lines(rig.session->calls(), "shield"), 2);
}

// A protection flow that raises during a turn ends the worker's run; the
// idle wait logs the same error and goes on.
TEST(WorkerShieldTest, AFlowThatRaisesEndsTheRunButNotTheIdleWait) {
  {
    e2e::RallyWorld w;
    w.capacity = 1;
    WorkerRig rig(w);
    rig.enable_shield();
    rig.session->shield_throws = true;
    rig.script.screen("town", {{"野外", 0.9, 0.95}, {"85", 0.065, 0.12}}, paint_glow);
    TitanRunner worker(rig.args({account("A"), account("B")}));
    worker.start();
    EXPECT_TRUE(eventually([&] { return !worker.thread_running(); }));
    EXPECT_TRUE(worker.join(JOIN_S));
    const auto logs = rig.logs();
    EXPECT_TRUE(has_line(logs, "[自动巨兽·#1] 出错: 截图失败"));
    EXPECT_FALSE(has_line(logs, "切换到 B"));
    EXPECT_EQ(count_lines(rig.session->calls(), "shield"), 1);
    EXPECT_EQ(worker.snapshot().stop_reason, "出错: 截图失败");
    EXPECT_EQ(worker.snapshot().state, "出错: 截图失败");
    EXPECT_EQ(worker.record("A")->skip_until, 0.0);
  }
  {
    WorkerRig rig;
    rig.enable_shield();
    rig.session->shield_throws = true;
    rig.script.screen("glow", {{"城镇", 0.9, 0.95}}, paint_glow);
    rig.script.start("glow");
    TitanRunner w(rig.args({account("A")}));
    w.set_active(true);
    w.set_session(rig.session);
    w.state("集结中");
    EXPECT_TRUE(w._wait_idle(1.0));
    // The due time moved before the flow: one flow per protection interval.
    EXPECT_EQ(count_lines(rig.session->calls(), "shield"), 1);
    EXPECT_EQ(count_lines(rig.logs(), "[自动巨兽·#1] 自动开罩检查失败：截图失败"), 1);
    EXPECT_EQ(w.snapshot().state, "自动开罩/防撞：处理来袭…");
    EXPECT_TRUE(w._shield_quiet.empty() || w._shield_quiet.begin()->second == 0.0);
  }
}

TEST(WorkerShieldTest, NoGlowNoBadgeRunsNothing) {
  WorkerRig rig;
  rig.enable_shield();
  rig.script.start("map0");
  TitanRunner w(rig.args({account("A")}));
  w.set_active(true);
  w.set_session(rig.session);
  EXPECT_FALSE(titan_runner::shield_check(w, common::now()));
  EXPECT_GT(w._shield_due, 0.0);
  EXPECT_EQ(count_lines(rig.session->calls(), "shield"), 0);
  // Not due yet: no capture at all.
  const int grabs = rig.script.channel()->grabs();
  EXPECT_FALSE(titan_runner::shield_check(w, common::now() + 1));
  EXPECT_EQ(rig.script.channel()->grabs(), grabs);
}

TEST(WorkerShieldTest, AForcedCheckCountsAsUnderAttackAndGivesTheStateBackOnlyWhenUntouched) {
  WorkerRig rig;
  rig.enable_shield();
  rig.script.start("map0");
  TitanRunner w(rig.args({account("A")}));
  w.set_active(true);
  w.set_session(rig.session);
  rig.session->shield_run = {{true, "自动开罩：右侧没有来袭徽标"}, "none", false, 0};
  // The new capture shows no glow: the forced check still reports it, and
  // "none" counts as under attack (3 s, not 120 s); no recall, none avoided.
  w.state("");
  EXPECT_TRUE(titan_runner::shield_check(w, common::now(), true));
  EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 自动开罩/防撞：发现屏幕周边红光警报，优先处理"));
  EXPECT_TRUE(has_line(rig.logs(), "[自动巨兽·#1] 自动开罩：右侧没有来袭徽标"));
  EXPECT_NEAR(w._shield_quiet["__default__"] - common::now(), 3.0, 0.5);
  EXPECT_EQ(w.snapshot().avoided, 0);
  EXPECT_EQ(w.snapshot().state, "就绪");
  // A state text the flow set itself is left as it is.
  rig.session->during_shield = [&w] { w.state("切换到 A"); };
  w.state("集结中");
  EXPECT_TRUE(titan_runner::shield_check(w, common::now() + 10, true));
  EXPECT_EQ(w.snapshot().state, "切换到 A");
}

// The flow borrows the session's log and run test only for its length: a run
// test left behind would tie every later switch to the account protected then.
TEST(WorkerSessionTest, TheProtectionFlowGivesTheSessionItsOwnLogAndRunTestBack) {
  testkit::ScopedFakeClock clock;
  std::vector<std::string> own;
  autopilot::SessionArgs sa;
  sa.hwnd = 77;
  sa.channel = std::make_shared<testkit::ScriptedChannel>(77);
  sa.log = [&own](const std::string& l) { own.push_back(l); };
  sa.on_profile = [](const autopilot::ProfileRecord&) {};
  auto hosting = std::make_unique<autopilot::HostingSession>(sa);
  autopilot::HostingSession* raw = hosting.get();
  const auto session = titan_runner::hosting_worker_session(std::move(hosting));
  raw->stop();
  std::vector<std::string> lent;
  const auto run = session->auto_shield(
      {{"shield_city", false}, {"recall_mine", false}}, [&lent](const std::string& l) { lent.push_back(l); },
      [] { return true; });
  EXPECT_EQ(run.answer.message, "自动开罩/防撞：未勾选开罩或防撞召回");
  EXPECT_EQ(run.result, "none");
  EXPECT_FALSE(raw->cancelled.load());
  EXPECT_FALSE(raw->alive_fn);
  raw->log("之后");
  EXPECT_EQ(own, std::vector<std::string>{"之后"});
  EXPECT_TRUE(lent.empty());
  // A run test of its own comes back as it was; a session without a log of
  // its own keeps the one it was lent.
  int own_alive = 0;
  raw->alive_fn = [&own_alive] {
    ++own_alive;
    return true;
  };
  raw->log = nullptr;
  static_cast<void>(session->auto_shield(
      {{"shield_city", false}, {"recall_mine", false}}, [&lent](const std::string& l) { lent.push_back(l); },
      [] { return false; }));
  ASSERT_TRUE(raw->alive_fn);
  EXPECT_TRUE(raw->alive_fn());
  EXPECT_EQ(own_alive, 1);
  ASSERT_TRUE(raw->log);
  raw->log("借来的");
  EXPECT_EQ(lent.back(), "借来的");
}

// The role record handed to the hosting session holds each stored value's
// text; a null or missing one is no value.
TEST(WorkerSessionTest, TheRoleTargetHoldsTheTextsOfTheStoredValues) {
  using Text = std::optional<std::string>;
  const auto t = titan_runner::role_switch_target(
      {{"name", 7}, {"kingdom", 3.0}, {"power", nullptr}, {"account", true}, {"shared_account", true}});
  EXPECT_EQ(t.name, Text("7"));
  EXPECT_EQ(t.kingdom, Text("3.0"));
  EXPECT_EQ(t.power, std::nullopt);
  EXPECT_EQ(t.account, Text("True"));
  EXPECT_TRUE(t.shared_account);
  const auto plain = titan_runner::role_switch_target({{"name", "A"}, {"kingdom", Json::array({"#1"})}});
  EXPECT_EQ(plain.name, Text("A"));
  EXPECT_EQ(plain.kingdom, Text("['#1']"));
  EXPECT_EQ(plain.power, std::nullopt);
  EXPECT_EQ(plain.account, std::nullopt);
}

}  // namespace
