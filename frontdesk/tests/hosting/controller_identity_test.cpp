#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "autopilot/roles.h"
#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"

namespace frontdesk::hosting {
namespace {

AccountEntry role_entry(long long hwnd, const std::string& kingdom, const std::string& name) {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = "MuMu-1";
  a.label = name;
  a.role = kingdom + ":" + name;
  return a;
}

RoleRecord role(const std::string& name, const std::string& kingdom, const std::string& power) {
  RoleRecord r;
  r.name = name;
  r.kingdom = kingdom;
  r.power = power;
  return r;
}

ProfileRecord profile(const std::string& name, const std::string& kingdom, const std::string& account = "",
                      const std::string& power = "") {
  ProfileRecord p;
  if (!power.empty()) p.power = power;
  p.name = name;
  p.kingdom = kingdom;
  if (!account.empty()) p.account = account;
  return p;
}

std::shared_ptr<SharedPresets> shared_presets(int* saves) {
  auto s = std::make_shared<SharedPresets>();
  s->store.hosting_presets = Json::parse(R"([{"id":"a","name":"青龙战神方案","autojoin_queues":2},
      {"id":"b","name":"白虎先锋方案","autojoin_queues":5,"switches":{"donate":false,"intel":true}}])");
  ensure_presets_initialized(&s->store);
  s->save_settings = [saves] { ++*saves; };
  return s;
}

struct TwoRoles : ::testing::Test {
  BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  int saves = 0;
  AccountEntry a = role_entry(5, "101", "青龙战神");
  AccountEntry b = role_entry(5, "101", "白虎先锋");
  void SetUp() override {
    c.kernel().presets = shared_presets(&saves);
    c.kernel().state().accounts = {a, b};
    cp.identities.set_entry_role(a, role("青龙战神", "101", "1000万"));
    cp.identities.set_entry_role(b, role("白虎先锋", "101", "2000万"));
    c.engine()._activate_account(a);
  }
};

TEST_F(TwoRoles, ASwapIsRefusedWhileASessionRuns) {
  c.kernel().active().host_msg = "青龙战神的状态";
  c.host_session_running = true;
  EXPECT_THROW(c.engine()._activate_account(b), std::runtime_error);
  EXPECT_EQ(c.kernel().active_title(), "青龙战神");
  c.host_session_running = false;
  c.engine()._activate_account(b);
  EXPECT_EQ(c.kernel().active().host_msg, "等待首次扫描");
  c.engine()._activate_account(a);
  EXPECT_EQ(c.kernel().active().host_msg, "青龙战神的状态");
}

TEST_F(TwoRoles, AWindowlessEngineTakesTheAccountsPresetOnActivation) {
  {
    std::lock_guard lock(c.kernel().presets->lock);
    bind_account_preset(&c.kernel().presets->store, &b, "role:101:白虎先锋", "b");
  }
  c.engine()._activate_account(b);
  EXPECT_EQ(c.kernel().options.autojoin_queues, 1);  // the page's controller keeps its own options
  c._solo = true;
  c.engine()._activate_account(b);
  EXPECT_EQ(c.kernel().options.autojoin_queues, 5);
  EXPECT_FALSE(c.kernel().state().switches.at("donate"));
  EXPECT_TRUE(c.kernel().state().switches.at("intel"));
  EXPECT_EQ(cp.binding.effective_options(&a)["autojoin_queues"], 2);
  EXPECT_EQ(cp.binding.effective_options(nullptr)["autojoin_queues"], 5);
}

// With presets, an account (even an empty entry) reads its preset; with no
// account at all the controller's own options are the ones.
TEST(EffectiveOptions, WithoutAnyAccountTheControllersOwnOptionsAreTaken) {
  BuiltController built = HostingController::build();
  HostingController& c = *built.controller;
  int saves = 0;
  c.kernel().presets = shared_presets(&saves);
  c.kernel().options.autojoin_queues = 4;
  ASSERT_FALSE(c.kernel().state().active_account);
  EXPECT_EQ(built.parts.binding.effective_options(nullptr)["autojoin_queues"], 4);
  const AccountEntry empty;
  EXPECT_EQ(built.parts.binding.effective_options(&empty)["autojoin_queues"], 2);
}

TEST_F(TwoRoles, AnAccountWithNothingToBindIsSavedWithoutABinding) {
  AccountEntry untitled;
  untitled.hwnd = 9;
  const Json before = c.kernel().presets->store.hosting_account_presets;
  cp.binding._bind_account_preset(untitled, "b");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(c.kernel().presets->store.hosting_account_presets, before);
  cp.binding._bind_account_preset(a, "b");
  EXPECT_EQ(saves, 2);
  EXPECT_NE(c.kernel().presets->store.hosting_account_presets, before);
}

// An id mismatch pauses the role and writes nothing else: no id, no online
// role, no verified time, and the recovery time as it was.
TEST_F(TwoRoles, AnIdMismatchPausesTheRoleAndWritesNothingElse) {
  cp.identities.set_entry_role(a, role("青龙战神", "101", "1000万"), "100");
  c.kernel().active()._recover_at = 12345;
  cp.identities._on_verify_profile(profile("青龙战神", "101", "200"));
  IdentityReadings r;
  r.session_done = true;
  EXPECT_EQ(cp.identities._resolve_identity(r, 1000), false);
  EXPECT_TRUE(c.kernel().active()._account_blocked);
  EXPECT_EQ(c.kernel().active()._recover_at, 12345);
  EXPECT_EQ(cp.identities.hosted_entry(a).game_account_id, "100");
  EXPECT_TRUE(c.kernel().verified_times().empty());
  EXPECT_TRUE(c.engine()._context_blocked(a));
  EXPECT_TRUE(c.kernel().window_roles().empty());
  ASSERT_EQ(cp.journal.log_lines().size(), 1u);
  EXPECT_NE(cp.journal.log_lines()[0].find("[错误]"), std::string::npos);
}

TEST_F(TwoRoles, AConfirmationMarksTheWindowAndConsumesTheProfile) {
  cp.identities._on_verify_profile(profile("青龙战神", "101"));
  IdentityReadings r;
  r.session_done = true;
  EXPECT_EQ(cp.identities._resolve_identity(r, 1000), true);
  EXPECT_EQ(c.kernel().window_roles().at(5), account_ckey(a));
  EXPECT_EQ(c.kernel().verified_times().at(5), 1000);
  EXPECT_EQ(cp.identities.hosted_entry(a).role->exception_key, "role:101:青龙战神");
  // The next judgement sees no profile and a failed session clears the mark.
  r.session_done = false;
  EXPECT_EQ(cp.identities._resolve_identity(r, 2000), false);
  EXPECT_FALSE(c.kernel().verified_times().count(5));
}

TEST_F(TwoRoles, ACorrectionRemembersTheProfileOnTheRoleReallyLoggedIn) {
  IdentityReadings r;
  r.verified_profile = profile("白虎先锋", "101", "777");
  EXPECT_EQ(cp.identities._resolve_identity(r, 1000), std::nullopt);
  EXPECT_EQ(c.kernel().window_roles().at(5), account_ckey(b));
  EXPECT_EQ(cp.identities.hosted_entry(b).role->account, "777");
  EXPECT_EQ(cp.identities.hosted_entry(a).role->account, std::nullopt);
  EXPECT_EQ(cp.identities.hosted_entry(a).game_account_id, "");
}

// An app entry has no role name of its own: the correction names its game
// app, not the entry's row label.
TEST_F(TwoRoles, ACorrectionOfAnAppEntryNamesTheSavedApp) {
  AccountEntry app;
  app.hwnd = 5;
  app.title = "MuMu-1";
  app.label = "MuMu-1 · 国际服";
  app.package = "com.gof.global";
  app.app_slot = "国际服";
  AccountEntry other = b;
  other.package = "com.gof.global";
  c.kernel().state().accounts = {app, other};
  cp.identities.set_entry_role(other, role("白虎先锋", "101", "2000万"));
  c.engine()._activate_account(app);
  IdentityReadings r;
  r.verified_name = "白虎先锋";
  EXPECT_EQ(cp.identities._resolve_identity(r, 1000), std::nullopt);
  ASSERT_FALSE(cp.journal.log_lines().empty());
  EXPECT_EQ(cp.journal.log_lines().back(), "实际登录的是「白虎先锋」，不是「国际服」，已更正在线角色");
}

TEST_F(TwoRoles, ARenameReachesTheSavedRoleAndKeepsItsTick) {
  c.kernel().presets->hosting_roles =
      Json::parse(R"({"MuMu-1":{"roles":[{"name":"青龙战神","kingdom":"101","selected":true}]}})");
  cp.identities._remember_role_identity(a, profile("银河旅人", "101", "", "1000万"));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(c.kernel().presets->hosting_roles["MuMu-1"]["roles"][0]["name"], "银河旅人");
  EXPECT_EQ(c.kernel().presets->hosting_roles["MuMu-1"]["roles"][0]["selected"], true);
  // A profile of the sibling leaves the saved role alone.
  cp.identities._remember_role_identity(a, profile("白虎先锋", "101"));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(c.kernel().presets->hosting_roles["MuMu-1"]["roles"][0]["name"], "银河旅人");
}

TEST_F(TwoRoles, TheOfflineTestAndTheSwapAreSafeAgainstASessionThread) {
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread session([&] {
    for (int i = 0; !stop; ++i) {
      cp.identities._on_verify_profile(profile("青龙战神", "101"));
      IdentityReadings r;
      r.session_done = true;
      cp.identities._resolve_identity(r, i);
      ++passes;
    }
  });
  // The reads overlap the thread's passes, and the verdict below needs at
  // least one of them done, however the threads are scheduled.
  for (int i = 0; i < 200 || passes.load() == 0; ++i) {
    c.kernel().offline(b);
    c.kernel().window_roles();
    cp.binding.effective_options(nullptr);
    if (i >= 200) std::this_thread::yield();
  }
  stop = true;
  session.join();
  EXPECT_TRUE(c.kernel().offline(b));
  EXPECT_FALSE(c.kernel().offline(a));
}

// A push that fails ends the pushes at that engine and reaches the caller:
// the engines after it keep their options, and no line is written here.
TEST(PresetPush, APushThatFailsEndsThereAndReachesTheCaller) {
  const BuiltController held = HostingController::build();
  HostingController& page = *held.controller;
  frontdesk::hosting::PageCoordinator coordinator{held};
  HostingController first, broken, last;
  const Json preset = normalize_preset(Json{{"autojoin_queues", 4}});
  EXPECT_THROW(
      coordinator.pool.push_to_engines({&first, nullptr, &broken, &last},
                                       [&](HostingController& engine) {
                                         if (&engine == &broken) throw std::runtime_error("窗口已关闭");
                                         coordinator.engine_parts(engine).binding._apply_preset_to_host(preset);
                                       }),
      std::runtime_error);
  EXPECT_EQ(first.kernel().options.autojoin_queues, 4);
  EXPECT_EQ(broken.kernel().options.autojoin_queues, 1);
  EXPECT_EQ(last.kernel().options.autojoin_queues, 1);
  EXPECT_TRUE(page.log_lines().empty());
}

TEST(AppBinding, ASessionClosesTheOtherSavedAppsOfItsWindow) {
  AccountEntry app;
  app.hwnd = 7;
  app.package = "P2";
  autopilot::SessionOptions plain;
  bind_app(plain, app, {"P1", "P2", "P3"});
  EXPECT_EQ(plain.expect_package, "P2");
  EXPECT_TRUE(plain.close_packages.empty());
  app.app_slot = "1";
  autopilot::SessionOptions slot;
  bind_app(slot, app, {"P1", "P2", "P3"});
  EXPECT_EQ(slot.close_packages, (std::vector<std::string>{"P1", "P3"}));
  autopilot::SessionOptions none;
  bind_app(none, AccountEntry{}, {"P1"});
  EXPECT_FALSE(none.expect_package);
}

TEST(AppBinding, AnAppSwitchUpdatesTheWindowExceptAfterAnIdentityRun) {
  struct Case {
    bool switched;
    std::string mode;
    std::string role;
    std::optional<std::string> online;
    bool package_noted;
  };
  const Case cases[] = {{false, "all", "", std::nullopt, false},
                        {true, "verify", "", std::nullopt, true},
                        {true, "all", "", "7@P2", true},
                        {true, "all", "101:青龙战神", std::string(OTHER_ROLE), true}};
  for (const auto& c : cases) {
    BuiltController built_ctl = HostingController::build();
    HostingController& ctl = *built_ctl.controller;
    AccountEntry app;
    app.hwnd = 7;
    app.package = "P2";
    app.app_slot = "1";
    app.role = c.role;
    ctl.engine()._activate_account(app);
    autopilot::SessionResult r;
    r.app_switched = c.switched;
    ctl._note_app_switch(r, autopilot::mode_named(c.mode));
    auto roles = ctl.kernel().window_roles();
    EXPECT_EQ(roles.count(7) ? std::optional<std::string>(roles.at(7)) : std::nullopt, c.online) << c.mode << c.role;
    EXPECT_EQ(ctl.kernel().state().window_pkg.count(7) == 1, c.package_noted) << c.mode << c.role;
  }
}

}  // namespace
}  // namespace frontdesk::hosting
