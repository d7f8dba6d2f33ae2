// Parts of a hosting controller, each on a kernel of its own with fakes for
// the few things it asks of its neighbours.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "hosting/app_scan.h"
#include "hosting/identity_outcome.h"
#include "hosting/pause_book.h"
#include "hosting/session_link.h"
#include "hosting/task_exceptions.h"
#include "hosting/window_roster.h"
#include "kernel_rig.h"
#include "testing/fake_clock.h"

namespace frontdesk::hosting::test {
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

RoleRecord role(const std::string& name) {
  RoleRecord r;
  r.name = name;
  r.kingdom = "101";
  return r;
}

// ---- identities -------------------------------------------------------------

struct Identities : ::testing::Test {
  testkit::ScopedFakeClock clock;
  KernelRig rig;
  std::vector<AccountEntry> online;
  IdentityOutcome identities{
      rig.kernel, {[this](const AccountEntry& a) { online.push_back(a); }, [](const AccountEntry&) { return false; }}};
  AccountEntry a = role_entry(5, "青龙战神", "com.game.a");
  AccountEntry b = role_entry(5, "白虎先锋", "com.game.a");
  void SetUp() override {
    rig.host(a);
    rig.host(b);
    identities.set_entry_role(a, role("青龙战神"));
    identities.set_entry_role(b, role("白虎先锋"));
    rig.host(a);
  }
  std::map<long long, std::string>& window_pkg() { return rig.kernel.state().window_pkg; }
};

TEST_F(Identities, AFailedSwitchRecordsTheAppOnlyWhenTheSessionStartedIt) {
  identities._finish_identity_mode(autopilot::Mode::switch_role, {}, false);
  EXPECT_FALSE(window_pkg().count(5));
  autopilot::SessionResult r;
  r.app_switched = true;
  identities._finish_identity_mode(autopilot::Mode::switch_role, r, false);
  EXPECT_EQ(window_pkg().at(5), "com.game.a");
}

// An app slot whose game id was never read has nothing to compare: its check
// passes, confirms the slot and learns the id the profile showed, which the
// next check compares. A failed check counts, up to the pause.
TEST_F(Identities, ASuccessfulCheckOfASlotWithoutAnIdConfirmsItAndLearnsTheId) {
  AccountEntry slot;
  slot.hwnd = 7;
  slot.title = "MuMu-3";
  slot.label = "二号App";
  slot.app_slot = "2";
  slot.package = "com.game.b";
  rota_engine::AccountContext& ctx = rig.host(slot);
  ASSERT_TRUE(identities.hosted_entry(slot).game_account_id.empty());
  ctx._retry_at["verify"] = clock->now() + 60;
  autopilot::SessionResult r;
  ProfileRecord shown;
  shown.name = "雪原猎人";
  shown.account = "31415";
  r.verified_name = shown.name;
  r.verified_profile = shown;
  // The check's profile reading reaches the controller as the session reads it.
  identities._on_verify_profile(shown);
  identities._finish_identity_mode(autopilot::Mode::verify, r, true);
  ASSERT_FALSE(rig.lines.empty());
  EXPECT_EQ(rig.lines.back(), "已核对当前登录的角色，与记录一致");
  EXPECT_EQ(identities.hosted_entry(slot).game_account_id, "31415");
  EXPECT_EQ(identities._role_target(slot).account, "31415");
  EXPECT_EQ(ctx._switch_failures, 0);
  EXPECT_FALSE(ctx._retry_at.count("verify"));
  EXPECT_FALSE(ctx._account_blocked);
  EXPECT_EQ(window_pkg().at(7), "com.game.b");
  for (int run = 1; run <= 3; ++run) {
    identities._finish_identity_mode(autopilot::Mode::verify, {}, false);
    EXPECT_EQ(ctx._switch_failures, run);
  }
  EXPECT_TRUE(ctx._account_blocked);
  EXPECT_EQ(rig.lines.back(), "[错误] 核对角色连续失败3次，该角色已暂停；其他角色继续");
}

// ---- task exceptions ------------------------------------------------------------

struct ExceptionsPart : ::testing::Test {
  KernelRig rig;
  KernelRig engine;
  int saves = 0;
  int page_stops = 0, engine_stops = 0;
  std::vector<std::vector<std::string>> page_wakes, engine_wakes;
  IdentityOutcome identities{rig.kernel, {}};
  IdentityOutcome engine_identities{engine.kernel, {}};
  TaskExceptions exceptions{rig.kernel, {identities, {}, [this] { return reach(); }}};
  TaskExceptions engine_exceptions{engine.kernel, {engine_identities, {}, {}}};
  AccountEntry acc = role_entry(5, "青龙战神");

  std::vector<TaskExceptions::Reach> reach() {
    return {{rig.kernel, exceptions, [this] { ++page_stops; },
             [this](const std::vector<std::string>& k) { page_wakes.push_back(k); }, nullptr},
            {engine.kernel, engine_exceptions, [this] { ++engine_stops; },
             [this](const std::vector<std::string>& k) { engine_wakes.push_back(k); }, nullptr}};
  }
  void SetUp() override {
    rig.kernel.presets = std::make_shared<SharedPresets>();
    rig.kernel.presets->save_settings = [this] { ++saves; };
    engine.kernel.presets = rig.kernel.presets;
    rig.host(acc);
    identities.set_entry_role(acc, role("青龙战神"));
    // The engine hosts the same account; the page's list shows it too.
    engine.host(acc);
    engine_identities.set_entry_role(acc, role("青龙战神"));
  }
};

TEST_F(ExceptionsPart, AChangeIsStoredSavedAndReachesEveryHostOfTheAccount) {
  const std::string ident = exceptions._account_identity(&acc);
  ASSERT_FALSE(ident.empty());
  exceptions._set_task_exceptions(ident, {"donate", "intel"});
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(exceptions._skipped_tasks_of(&acc), (std::set<std::string>{"donate", "intel"}));
  EXPECT_EQ(engine_exceptions._skipped_tasks_of(nullptr), (std::set<std::string>{"donate", "intel"}));
  EXPECT_EQ(page_stops, 1);
  EXPECT_EQ(engine_stops, 1);
  EXPECT_TRUE(page_wakes.empty());

  // A task given back wakes only where its switch is on, and its scan runs again.
  engine.switch_on("intel");
  engine.kernel.active()._last_run["scan"] = 100;
  exceptions._set_task_exceptions(ident, {"donate"});
  EXPECT_TRUE(page_wakes.empty());
  ASSERT_EQ(engine_wakes.size(), 1u);
  EXPECT_EQ(engine_wakes[0], std::vector<std::string>{"intel"});
  EXPECT_FALSE(engine.kernel.active()._last_run.count("scan"));
  EXPECT_EQ(exceptions.stored_exception_members(), std::set<std::string>{ident});
  exceptions._set_task_exceptions(ident, {});
  EXPECT_TRUE(exceptions.stored_exception_members().empty());
}

// ---- pauses and manual switches ---------------------------------------------------

struct Pauses : ::testing::Test {
  KernelRig rig;
  KernelRig engine;
  IdentityOutcome identities{rig.kernel, {}};
  std::vector<std::string> engine_lines;
  bool with_engine = false;
  PauseBook pause{rig.kernel,
                  {[this] { return reach(rig, pause, nullptr); },
                   [this](std::string_view) {
                     return with_engine ? reach(engine, engine_pause, &engine_lines) : reach(rig, pause, nullptr);
                   },
                   [this] {
                     std::vector<PauseBook::Reach> out;
                     if (with_engine) out.push_back(reach(engine, engine_pause, &engine_lines));
                     return out;
                   },
                   identities,
                   {}}};
  PauseBook engine_pause{engine.kernel,
                         {[this] { return reach(engine, engine_pause, &engine_lines); },
                          {},
                          [] { return std::vector<PauseBook::Reach>{}; },
                          identities,
                          {}}};
  AccountEntry a = role_entry(5, "青龙战神");
  AccountEntry b = role_entry(5, "白虎先锋");

  static PauseBook::Reach reach(KernelRig& r, PauseBook& book, std::vector<std::string>* lines) {
    return {r.kernel,
            book,
            [] { return std::shared_ptr<HostedSession>(); },
            [lines, &r](std::string_view title, std::string_view msg) {
              (lines ? *lines : r.lines).push_back("[" + std::string(title) + "] " + std::string(msg));
            },
            [](const AccountEntry&) { return true; },
            nullptr};
  }
  void SetUp() override {
    rig.host(b);
    rig.host(a);
  }
  void enable(KernelRig& r) {
    std::lock_guard guard(r.kernel.lock());
    r.kernel.state().enabled = true;
  }
};

TEST_F(Pauses, ThePagesPauseMarksEveryAccountForARescanAndTheEnginesFollow) {
  pause._toggle_pause();
  EXPECT_FALSE(pause.host_paused.load()) << "nothing runs: nothing to pause";
  enable(rig);
  rig.kernel.state().verified_at[5] = 1;
  pause._toggle_pause();
  EXPECT_TRUE(pause.host_paused.load());
  EXPECT_TRUE(rig.kernel.stored_context(b)->_needs_scan);
  EXPECT_TRUE(rig.kernel.state().verified_at.empty());
  ASSERT_FALSE(rig.lines.empty());
  EXPECT_EQ(rig.lines.back(), "托管已暂停，继续时将重新扫描");
  pause._toggle_pause();
  EXPECT_EQ(rig.lines.back(), "托管继续执行");

  with_engine = true;
  engine.host(a);
  enable(engine);
  pause._toggle_pause();
  EXPECT_TRUE(pause.host_paused.load());
  EXPECT_TRUE(engine_pause.host_paused.load());
}

TEST_F(Pauses, OneAccountsPauseIsKeptByTheEngineThatHostsIt) {
  with_engine = true;
  engine.host(a);
  pause._toggle_engine_pause(display_title(a));
  EXPECT_TRUE(engine_pause.holds_title(display_title(a)));
  EXPECT_FALSE(pause.holds_title(display_title(a)));
  EXPECT_FALSE(engine_pause.holds_title(display_title(b)));
  ASSERT_FALSE(engine_lines.empty());
  EXPECT_EQ(engine_lines.back(), "[青龙战神] 已暂停本号（含自动开罩），其他账号继续");
  pause._toggle_engine_pause(display_title(a));
  EXPECT_FALSE(engine_pause.holds_title(display_title(a)));
  EXPECT_EQ(engine_lines.back(), "[青龙战神] 单独继续：该账号重新加入轮流");
}

TEST_F(Pauses, AManualSwitchWaitsOnTheHostingEngineAndNeedsHostingOn) {
  identities.set_entry_role(b, role("白虎先锋"));
  pause._request_switch(5, account_ckey(b));
  ASSERT_FALSE(rig.lines.empty());
  EXPECT_EQ(rig.lines.back(), "请先开始托管，再手动切号");
  EXPECT_FALSE(pause.take_switch());
  enable(rig);
  pause._request_switch(5, account_ckey(a));
  pause._request_switch(5, account_ckey(b));
  EXPECT_EQ(rig.lines.back(), "[白虎先锋] 手动切号：当前任务结束后切换到「白虎先锋」");
  const auto wanted = pause.take_switch();
  ASSERT_TRUE(wanted);
  EXPECT_EQ(*wanted, (std::pair<long long, std::string>{5, account_ckey(b)}));
  EXPECT_FALSE(pause.take_switch()) << "one waiting switch per window, the latest";
}

// ---- the window choice ---------------------------------------------------------------

struct Roster : ::testing::Test {
  KernelRig rig;
  bool session = false;
  int saves = 0, context_saves = 0;
  std::vector<std::vector<HostedEntry>> installs;
  WindowRoster roster{
      rig.kernel,
      {[] { return false; }, [this](const std::vector<HostedEntry>& e) { installs.push_back(e); },
       [this] { ++context_saves; }, [this] { return session; }, [] { return false; }, [] { return false; }}};
  void SetUp() override {
    rig.kernel.presets = std::make_shared<SharedPresets>();
    rig.kernel.presets->save_settings = [this] { ++saves; };
    roster.max_windows_fn = [] { return 2; };
  }
};

TEST_F(Roster, AConfirmIsCheckedWholeBeforeAnythingChanges) {
  const std::vector<WindowRecord> two{{11, "MuMu-1", 960, 540, ""}, {12, "MuMu-2", 960, 540, ""}};
  session = true;
  EXPECT_FALSE(roster.confirm_windows(two).ok);
  EXPECT_FALSE(
      roster.confirm_windows({{11, "MuMu-1", 960, 540, ""}, {12, "MuMu-2", 960, 540, ""}, {13, "MuMu-3", 960, 540, ""}})
          .ok);
  EXPECT_TRUE(installs.empty());
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(roster.window_choice_refusal(), "请先停止托管和当前操作，再更换模拟器窗口。");
  session = false;
  EXPECT_EQ(roster.window_choice_refusal(), "");
  const common::TaskResult done = roster.confirm_windows(two);
  EXPECT_TRUE(done.ok);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].size(), 2u);
  EXPECT_EQ(context_saves, 1);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(rig.kernel.presets->hosting_windows, Json::parse(R"(["MuMu-1","MuMu-2"])"));
}

}  // namespace
}  // namespace frontdesk::hosting::test
