#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "hosting/hosting_controller.h"
#include "testing/fake_clock.h"

namespace frontdesk::hosting {
namespace {

AccountEntry role_entry(long long hwnd, const std::string& name, const std::string& package = "") {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = "MuMu-1";
  a.label = name;
  a.role = "101:" + name;
  a.package = package;
  return a;
}

ProfileRecord profile(const std::string& name, const std::string& account = "") {
  ProfileRecord p;
  p.name = name;
  p.kingdom = "101";
  if (!account.empty()) p.account = account;
  return p;
}

RoleRecord role(const std::string& name) {
  RoleRecord r;
  r.name = name;
  r.kingdom = "101";
  return r;
}

// The setting 「故障自动恢复」 as the main window answers it.
void recover_setting(HostingController& c, const bool& auto_recover) {
  c.services.setting = [&auto_recover](std::string_view key) {
    return key == "hosting_auto_recover" ? Json(auto_recover) : Json();
  };
}

struct Outcomes : ::testing::Test {
  testkit::ScopedFakeClock clock;
  BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  bool auto_recover = false;
  // The standby alarms the next-task text is worked out from.
  std::vector<StandbyPlanner::Alarm> alarms;
  AccountEntry a = role_entry(5, "青龙战神", "com.game.a");
  AccountEntry b = role_entry(5, "白虎先锋", "com.game.a");
  void SetUp() override {
    recover_setting(c, auto_recover);
    c.kernel().state().accounts = {a, b};
    cp.identities.set_entry_role(a, role("青龙战神"));
    cp.identities.set_entry_role(b, role("白虎先锋"));
    c.engine()._activate_account(a);
  }
  void fail(std::string_view mode) { cp.identities._finish_identity_mode(autopilot::mode_named(mode), {}, false); }
  void confirm(std::string_view mode) {
    cp.identities._on_verify_profile(profile("青龙战神"));
    cp.identities._finish_identity_mode(autopilot::mode_named(mode), {}, true);
  }
  void enable(std::initializer_list<const char*> keys) {
    auto& switches = c.kernel().state().switches;
    switches.clear();
    for (const char* k : keys) switches[k] = true;
  }
  std::string next_text() { return c._next_text(common::now(), alarms); }
  std::string last_log() const { return cp.journal.log_lines().empty() ? "" : cp.journal.log_lines().back(); }
};

// The controller reads the online role's last saved context, and the user's pause.
TEST_F(Outcomes, AnOfflineRoleTakesTheWindowOnlyFromAnIdleOrStuckOnlineRole) {
  const double now = common::now();
  c.kernel().state().window_role[5] = account_ckey(a);
  c.kernel().active()._idle_until = now + 600;
  c.engine()._activate_account(b);  // saves the online role's context
  EXPECT_TRUE(cp.identities.window_free(b, now));
  EXPECT_FALSE(cp.identities.window_free(b, now + 1));
  cp.pause._toggle_engine_pause(display_title(a));
  EXPECT_TRUE(cp.identities.window_free(b, now + 1));
  cp.pause._toggle_engine_pause(display_title(a));
  c.kernel().state().window_role.erase(5);
  EXPECT_TRUE(cp.identities.window_free(b, now + 1));
}

TEST_F(Outcomes, ThreeFailedSwitchesPauseTheRoleWithItsRetryTime) {
  fail("switch_role");
  EXPECT_EQ(last_log(), "切换角色失败，90秒后重试");
  EXPECT_EQ(c.kernel().active()._retry_at.at("switch"), clock->now() + 90);
  fail("switch_role");
  EXPECT_FALSE(c.kernel().active()._account_blocked);
  fail("switch_role");
  EXPECT_TRUE(c.kernel().active()._account_blocked);
  EXPECT_EQ(c.kernel().active()._switch_failures, 3);
  EXPECT_EQ(c.kernel().active()._retry_at.at("switch"), clock->now() + 90);
  // The pause waits for the user: no recovery time, the pause line last.
  EXPECT_EQ(last_log(), "[错误] 切换角色连续失败3次，该角色已暂停；其他角色继续");
  EXPECT_EQ(c.kernel().active()._recover_at, 0);
  // A paused role's further failures are not counted.
  fail("switch_role");
  EXPECT_EQ(c.kernel().active()._switch_failures, 3);
}

TEST_F(Outcomes, ASuccessfulSwitchResetsTheCountAndDropsTheHomeHint) {
  fail("verify");
  EXPECT_EQ(last_log(), "核对角色失败，1分钟后重试，核对通过前不执行该角色的任务");
  EXPECT_EQ(c.kernel().active()._retry_at.at("verify"), clock->now() + 60);
  fail("verify");
  c.kernel().state().home_hint[5] = Json::object();
  c.kernel().active()._scan_failures = 2;
  confirm("switch_role");
  EXPECT_EQ(c.kernel().active()._switch_failures, 0);
  EXPECT_FALSE(c.kernel().state().home_hint.count(5));
  EXPECT_EQ(c.kernel().active()._scan_failures, 0);
  EXPECT_EQ(last_log(), "切换成功并已核对角色，开始托管该角色；其余角色离线等待");
  EXPECT_EQ(c.kernel().state().window_pkg.at(5), "com.game.a");
  // A successful verification leaves the hint and the scan count alone.
  c.kernel().state().home_hint[5] = Json::object();
  c.kernel().active()._scan_failures = 1;
  confirm("verify");
  EXPECT_TRUE(c.kernel().state().home_hint.count(5));
  EXPECT_EQ(c.kernel().active()._scan_failures, 1);
  EXPECT_EQ(last_log(), "已核对当前登录的角色，与记录一致");
}

TEST_F(Outcomes, ACorrectionOnlyDropsTheRetryTime) {
  fail("switch_role");
  autopilot::SessionResult r;
  r.verified_profile = profile("白虎先锋", "777");
  cp.identities._finish_identity_mode(autopilot::Mode::switch_role, r, false);
  EXPECT_FALSE(c.kernel().active()._retry_at.count("switch"));
  EXPECT_EQ(c.kernel().active()._switch_failures, 1);
  // The window's online role is now the sibling: the marks follow.
  EXPECT_EQ(cp.snapshots.snapshot_of(account_ckey(b))->online, true);
  EXPECT_EQ(cp.snapshots.snapshot_of(account_ckey(a))->online, false);
}

// The pause of an id mismatch is the judge's: not counted here, and the
// recovery time stays whatever it was.
TEST_F(Outcomes, AnIdMismatchPauseIsNotCountedAndKeepsTheRecoveryTime) {
  cp.identities.set_entry_role(a, role("青龙战神"), "100");
  c.kernel().active()._recover_at = 12345;
  cp.identities._on_verify_profile(profile("青龙战神", "200"));
  cp.identities._finish_identity_mode(autopilot::Mode::verify, {}, true);
  EXPECT_TRUE(c.kernel().active()._account_blocked);
  EXPECT_EQ(c.kernel().active()._recover_at, 12345);
  EXPECT_EQ(c.kernel().active()._switch_failures, 0);
  EXPECT_FALSE(c.kernel().active()._retry_at.count("verify"));
  EXPECT_EQ(last_log(), "[错误] 角色账号ID与记录不符（记录100，当前200），该角色已暂停，避免进度串号");
}

TEST_F(Outcomes, TheOnlineMarksCoverTheRolesOfOneWindowOnly) {
  AccountEntry single;
  single.hwnd = 9;
  single.title = "MuMu-2";
  c.kernel().state().accounts.push_back(single);
  c.kernel().state().window_role[5] = account_ckey(a);
  c._set_online(a);
  EXPECT_EQ(cp.snapshots.snapshot_of(account_ckey(a))->online, true);
  EXPECT_TRUE(cp.snapshots.snapshot_of(account_ckey(a))->task_plan.empty());
  EXPECT_EQ(cp.snapshots.snapshot_of(account_ckey(b))->online, false);
  EXPECT_FALSE(cp.snapshots.snapshot_of(account_ckey(single)));
  c.kernel().state().window_role[5] = std::string(OTHER_ROLE);
  c._set_online(b);
  EXPECT_EQ(cp.snapshots.snapshot_of(account_ckey(a))->online, false);
  EXPECT_EQ(cp.snapshots.snapshot_of(account_ckey(b))->online, false);
}

TEST_F(Outcomes, TheNextTextTakesTheFirstMatch) {
  testkit::ScopedTimeZone tz("UTC");
  clock->set_now(testkit::local_at(2026, 3, 1, 6, 0));
  c.kernel().active()._account_blocked = true;
  c.kernel().active()._recover_at = testkit::local_at(2026, 3, 1, 7, 5);
  EXPECT_EQ(next_text(), "—");
  auto_recover = true;
  EXPECT_EQ(next_text(), "07:05 故障重试");
  c.kernel().active()._account_blocked = false;
  c.kernel().active().host_state = autopilot::RunState::running;
  c.kernel().active()._pending_tasks = {"donate"};
  enable({"donate"});
  EXPECT_EQ(next_text(), "执行中");
  c.kernel().active().host_state = autopilot::RunState::idle;
  EXPECT_EQ(next_text(), "待执行");
  // A switched-off task and an explore claim still waiting fall through.
  enable({"explore"});
  c.kernel().active()._pending_tasks = {"donate", "explore"};
  c.kernel().active()._retry_at["claim"] = clock->now() + 60;
  EXPECT_EQ(next_text(), "—");
  alarms = {{"每日任务刷新", testkit::local_at(2026, 3, 1, 23, 59)}};
  c.kernel().state().enabled = true;
  EXPECT_EQ(next_text(), "23:59 每日任务刷新");
}

// Before the first start (hosting off, nothing of the account read) the
// rescan with no scan on record is left out: it is due an hour from whenever
// the text is asked. Every other alarm keeps its time, and so does a rescan
// after a scan on record. Anything read or hosting on name the first alarm.
TEST_F(Outcomes, BeforeTheFirstStartOnlyTheMovingRescanIsLeftOut) {
  testkit::ScopedTimeZone tz("UTC");
  clock->set_now(testkit::local_at(2026, 3, 1, 14, 15));
  const StandbyPlanner::Alarm moving{"保底复扫", clock->now() + 3600};
  alarms = {moving};
  EXPECT_EQ(next_text(), "—");
  alarms = {moving, {"打熊准备", testkit::local_at(2026, 3, 1, 14, 50)}};
  EXPECT_EQ(next_text(), "14:50 打熊准备");
  alarms = {moving, {"情报刷新", testkit::local_at(2026, 3, 1, 16, 2)}};
  EXPECT_EQ(next_text(), "16:02 情报刷新");
  alarms = {{"每日任务刷新", clock->now() + 3600}};
  EXPECT_EQ(next_text(), "15:15 每日任务刷新") << "another alarm at that time";
  rota_engine::AccountContext& x = c.kernel().active();
  x._last_run["scan"] = clock->now() - 60;
  alarms = {{"保底复扫", clock->now() - 60 + 3600}, {"情报刷新", testkit::local_at(2026, 3, 1, 16, 2)}};
  EXPECT_EQ(next_text(), "15:14 保底复扫") << "a scan that read nothing";
  x._last_run.erase("scan");
  alarms = {moving, {"情报刷新", testkit::local_at(2026, 3, 1, 16, 2)}};
  const std::vector<std::pair<const char*, std::function<void()>>> readings = {
      {"profile",
       [&] {
         x.host_profile = Json{{"name", "青龙战神"}};
       }},
      {"daily tasks",
       [&] {
         x.host_daily_tasks = {{"签到", 1, 1, "已完成", std::nullopt}};
       }},
      {"town", [&] { x.host_town = {autopilot::QueueItem{}}; }},
      {"wild", [&] { x.host_wild = {autopilot::QueueItem{}}; }},
      {"resources", [&] {
         x.host_resources = Json::array({Json{{"name", "木材"}}});
       }}};
  for (const auto& [what, read] : readings) {
    x.host_profile = Json::object();
    x.host_daily_tasks.clear();
    x.host_town.clear();
    x.host_wild.clear();
    x.host_resources = Json::array();
    read();
    EXPECT_EQ(next_text(), "15:15 保底复扫") << what;
  }
  x.host_resources = Json::array();
  ASSERT_EQ(next_text(), "16:02 情报刷新");
  c.kernel().state().enabled = true;
  EXPECT_EQ(next_text(), "15:15 保底复扫");
  // Work waiting or a blocked account keep their own texts.
  c.kernel().state().enabled = false;
  c.kernel().active()._pending_tasks = {"donate"};
  enable({"donate"});
  EXPECT_EQ(next_text(), "待执行");
}

// The worker the controller keeps between sessions, without an engine behind it.
struct KeptMiner : HostingMiner {
  void step(bool) override {}
};

TEST_F(Outcomes, ARecallHoldsTheKeptWorkersLaunchesAndCountsItsMarches) {
  auto miner = std::make_shared<KeptMiner>();
  c.kernel().active()._hosting_miner = miner;
  autopilot::SessionResult r;
  r.shield_result = "recalled";
  r.recalled_coords = {{1, 2}, {3, 4}};
  c._finish_shield(r);
  EXPECT_EQ(miner->hold_until, clock->now() + 180);
  EXPECT_EQ(miner->recalled, 2u);
  miner->hold_until = clock->now() + 3600;
  r.recalled_coords = {{5, 6}};
  c._finish_shield(r);
  EXPECT_EQ(miner->hold_until, clock->now() + 3600) << "a later hold is never shortened";
  EXPECT_EQ(miner->recalled, 3u);
}

struct Shield : Outcomes {
  std::shared_ptr<void> miner = std::make_shared<int>(0);
  double held = 0;
  std::size_t avoided = 0;
  void SetUp() override {
    Outcomes::SetUp();
    c.kernel().state().shield_alerts[5] = Json::object();
    c.kernel().active()._last_run["scan"] = 1;
    c.kernel().active()._retry_at["shield"] = 1;
    cp.mining.hold_miner = [this](std::shared_ptr<void>&, double hold, std::size_t n) {
      held = hold;
      avoided += n;
    };
  }
};

TEST_F(Shield, ANewShieldQuietsTheWindowAndRescansAtOnce) {
  autopilot::SessionResult r;
  r.shield_result = "shielded";
  c._finish_shield(r);
  EXPECT_FALSE(c.kernel().state().shield_alerts.count(5));
  EXPECT_EQ(cp.shield_guard.quiet_until(5), clock->now() + 1800);
  EXPECT_FALSE(c.kernel().active()._last_run.count("scan"));
  EXPECT_FALSE(c.kernel().active()._retry_at.count("shield"));
  EXPECT_FALSE(c.kernel().active()._retry_at.count("mining"));
}

TEST_F(Shield, ARecallHoldsGatheringButNeverShortensALaterHold) {
  c.kernel().active()._hosting_miner = miner;
  c.shield_quiet_seconds = [](const std::optional<std::string>& result, bool glow) {
    return result == "recalled" ? (glow ? 300.0 : 900.0) : 120.0;
  };
  autopilot::SessionResult r;
  r.shield_result = "recalled";
  r.recalled_coords = {{1, 2}, {3, 4}};
  c._finish_shield(r);
  EXPECT_EQ(cp.shield_guard.quiet_until(5), clock->now() + 900);
  EXPECT_EQ(c.kernel().active()._retry_at.at("mining"), clock->now() + 180);
  EXPECT_EQ(held, clock->now() + 180);
  EXPECT_EQ(avoided, 2u);
  EXPECT_FALSE(c.kernel().active()._last_run.count("scan"));
  c.kernel().active()._retry_at["mining"] = clock->now() + 3600;
  r.shield_glow = true;
  c._finish_shield(r);
  EXPECT_EQ(c.kernel().active()._retry_at.at("mining"), clock->now() + 3600);
  EXPECT_EQ(cp.shield_guard.quiet_until(5), clock->now() + 300);
}

// Without a quiet table of its own the controller follows the attack
// protection's: a run that found nothing while the glow stays is tried again
// within seconds, not after two minutes that may outlast the attack.
TEST_F(Shield, TheQuietAfterARunFollowsTheProtectionTableAndIsShortWhileTheGlowStays) {
  struct Case {
    const char* result;
    bool glow;
    double quiet;
  } const cases[] = {{"none", true, 3},       {"failed", true, 2},      {"mismatch", true, 20},
                     {"no_free", true, 300},  {"none", false, 120},     {"failed", false, 60},
                     {"already", false, 600}, {"shielded", true, 1800}, {"recalled", false, 5}};
  for (const Case& k : cases) {
    autopilot::SessionResult r;
    r.shield_result = k.result;
    r.shield_glow = k.glow;
    c._finish_shield(r);
    EXPECT_EQ(cp.shield_guard.quiet_until(5), clock->now() + k.quiet) << k.result << " glow " << k.glow;
  }
}

TEST_F(Shield, AnOutcomeWithoutAWordOnlyQuietsAndClearsTheShieldRetry) {
  c._finish_shield({});
  EXPECT_EQ(cp.shield_guard.quiet_until(5), clock->now() + 120);
  EXPECT_TRUE(c.kernel().active()._last_run.count("scan"));
  EXPECT_FALSE(c.kernel().active()._retry_at.count("shield"));
}

// Three failed checks pause the role until the user resumes it, whatever
// they read on the way (no profile at all, a stranger), and whether or not
// 「故障自动恢复」 is on: the pause sets no recovery time of its own.
TEST_F(Outcomes, ThreeFailedChecksPauseTheRoleForTheUserWhateverTheyRead) {
  struct Case {
    const char* name;
    const char* mode;
    std::vector<const char*> seen;  // per failed run: the name read, "" for none, "ok" a pass
    bool auto_recover;
  } const cases[] = {
      {"checks unreached, recovery on", "verify", {"", "", ""}, true},
      {"checks unreached, recovery off", "verify", {"", "", ""}, false},
      {"switches unreached", "switch_role", {"", "", ""}, true},
      {"a stranger in the middle", "switch_role", {"", "雪原猎人", ""}, true},
      {"a stranger last", "switch_role", {"", "", "雪原猎人"}, true},
      // A series that began before a pass starts clean again.
      {"a stranger before a pass", "switch_role", {"雪原猎人", "ok", "", "", ""}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BuiltController built_fresh = HostingController::build();
    HostingController& fresh = *built_fresh.controller;
    const ControllerParts& fresh_parts = built_fresh.parts;
    fresh.kernel().state().accounts = {a, b};
    fresh_parts.identities.set_entry_role(a, role("青龙战神"));
    fresh_parts.identities.set_entry_role(b, role("白虎先锋"));
    fresh.engine()._activate_account(a);
    recover_setting(fresh, k.auto_recover);
    for (const char* name : k.seen) {
      if (std::string(name) == "ok") {
        fresh_parts.identities._on_verify_profile(profile("青龙战神"));
        fresh_parts.identities._finish_identity_mode(autopilot::mode_named(k.mode), {}, true);
        continue;
      }
      autopilot::SessionResult r;
      if (*name) r.verified_profile = profile(name);
      fresh_parts.identities._finish_identity_mode(autopilot::mode_named(k.mode), r, false);
    }
    const rota_engine::AccountContext& ctx = fresh.kernel().active();
    EXPECT_TRUE(ctx._account_blocked);
    EXPECT_EQ(ctx._switch_failures, 3);
    EXPECT_EQ(ctx._recover_at, 0);
    const std::string step = std::string(k.mode) == "verify" ? "核对角色" : "切换角色";
    EXPECT_EQ(fresh_parts.journal.log_lines().back(), "[错误] " + step + "连续失败3次，该角色已暂停；其他角色继续");
    // Without a recovery time the table's next text names none.
    EXPECT_EQ(fresh._next_text().find("故障重试"), std::string::npos) << fresh._next_text();
  }
}

}  // namespace
}  // namespace frontdesk::hosting
