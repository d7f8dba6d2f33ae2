#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "books_fixture.h"
#include "hosting/window_roster.h"
#include "os_bridge/sim_desktop.h"
#include "mining/mining_params.h"
#include "testing/scripted_channel.h"
#include "tests/hosting/scan_fakes.h"

namespace frontdesk::hosting::test {
namespace {

std::shared_ptr<autopilot::SessionCore> running(long long hwnd, const char* mode) {
  autopilot::SessionArgs args;
  args.channel = std::make_shared<testkit::ScriptedChannel>(hwnd);
  args.mode = autopilot::mode_named(mode);
  return std::make_shared<autopilot::SessionCore>(std::move(args));
}

TEST_F(BooksTest, TheGlobalPauseStopsTheTaskAndAsksForAFullScanOfEveryAccount) {
  c.pause._toggle_pause();
  EXPECT_FALSE(c.pause.host_paused.load()) << "hosting off: nothing changes";
  EXPECT_TRUE(c.lines().empty());
  c.host_enabled = true;
  AccountEntry other = window(12, "MuMu-2");
  c.host(other);
  c.ctx()._needs_scan = false;
  c.host(acc);
  c.ctx()._needs_scan = false;
  c.session = running(acc.hwnd, "claim");
  c._verified_at[11] = 5;
  c.pause._toggle_pause();
  EXPECT_TRUE(c.pause.host_paused.load());
  EXPECT_TRUE(c.session->cancelled.load());
  EXPECT_EQ(c.ctx()._resume_task, "explore");
  EXPECT_TRUE(c.stored_context(other)->_needs_scan);
  EXPECT_TRUE(c.ctx()._needs_scan);
  EXPECT_TRUE(c._verified_at.empty());
  c.pause._toggle_pause();
  EXPECT_EQ(c.lines(), (std::vector<std::string>{"托管已暂停，继续时将重新扫描", "托管继续执行"}));
}

TEST_F(BooksTest, ThePageForwardsTheGlobalPauseToTheEngines) {
  Books e1, e2;
  e1.host_enabled = e2.host_enabled = true;
  e1.host(acc);
  e2.host(window(12, "MuMu-2"));
  e2.pause.host_paused = true;
  c.engines = {&e1, &e2};
  c.pause._toggle_pause();
  EXPECT_TRUE(c.pause.host_paused.load());
  EXPECT_TRUE(e1.pause.host_paused.load());
  EXPECT_TRUE(e2.lines().empty()) << "already paused, not called";
  EXPECT_TRUE(c.lines().empty());
}

// The pause holds display titles: entries that share one are paused and
// resumed together, an unlabelled entry goes by its window title, and a title
// no account carries is still paused and said.
TEST_F(BooksTest, TheAccountsOfOneDisplayTitleArePausedAndResumedTogether) {
  AccountEntry a = role_of(20, "MuMu-2", "1:甲", "同名");
  AccountEntry b = role_of(20, "MuMu-2", "2:乙", "同名");
  AccountEntry other = role_of(20, "MuMu-2", "3:丙", "别名");
  c.host(a);
  c.host(b);
  c.host(other);
  c.stored_context(a)->_needs_scan = false;
  c.stored_context(b)->_needs_scan = false;
  c.pause._toggle_engine_pause("同名");
  EXPECT_TRUE(c._title_paused(a));
  EXPECT_TRUE(c._title_paused(b));
  EXPECT_FALSE(c._title_paused(other));
  EXPECT_TRUE(c.stored_context(a)->_needs_scan) << "the first entry of the title is marked";
  EXPECT_FALSE(c.stored_context(b)->_needs_scan);
  EXPECT_EQ(c.count_logged("已暂停本号（含自动开罩），其他账号继续"), 1);
  c.pause._toggle_engine_pause("同名");
  EXPECT_FALSE(c._title_paused(a));
  EXPECT_FALSE(c._title_paused(b));
  EXPECT_TRUE(c.logged("单独继续：该账号重新加入轮流"));

  AccountEntry plain = window(21, "MuMu-3");
  c.host(plain);
  c.pause._toggle_engine_pause("MuMu-3");
  EXPECT_TRUE(c._title_paused(plain));
  c.pause._toggle_engine_pause("无此账号");
  EXPECT_EQ(c.count_logged("已暂停本号（含自动开罩），其他账号继续"), 3);
  EXPECT_FALSE(c._title_paused(window(22, "MuMu-4")));
}

TEST_F(BooksTest, PausingTheRunningAccountStopsItAndDropsItsWindowRecords) {
  c.session = running(acc.hwnd, "bear_prep");
  c._shield_alerts[11] = 1.0;
  c._verified_at[11] = 1.0;
  c._home_hint[11] = Json::object();
  c.pause._toggle_engine_pause(display_title(acc));
  EXPECT_TRUE(c.session->cancelled.load());
  EXPECT_EQ(c.ctx()._resume_task, "bear");
  EXPECT_TRUE(c._shield_alerts.empty());
  EXPECT_TRUE(c._verified_at.empty());
  EXPECT_TRUE(c._home_hint.empty());
}

// The window's alert, confirmation and home hint belong to the account
// online there: pausing an idle account of its own window drops them, pausing
// an offline role of a shared window leaves them to the role that is online.
TEST_F(BooksTest, PausingAnIdleAccountDropsItsWindowsRecordsAndAnOfflineRoleLeavesThem) {
  auto mark = [&](long long hwnd) {
    c._shield_alerts[hwnd] = 1.0;
    c._verified_at[hwnd] = 1.0;
    c._home_hint[hwnd] = Json::object();
  };
  mark(11);
  c.pause._toggle_engine_pause(display_title(acc));
  EXPECT_TRUE(c._title_paused(acc));
  EXPECT_FALSE(c._shield_alerts.count(11));
  EXPECT_FALSE(c._verified_at.count(11));
  EXPECT_FALSE(c._home_hint.count(11));

  const AccountEntry a = role_of(30, "MuMu-3", "812:甲", "甲");
  const AccountEntry b = role_of(30, "MuMu-3", "812:乙", "乙");
  c.host(a);
  c.host(b);
  c._window_role[30] = c._ckey(b);
  c.stored_context(a)->_needs_scan = false;
  mark(30);
  c.pause._toggle_engine_pause("甲");
  EXPECT_TRUE(c._title_paused(a));
  EXPECT_TRUE(c.stored_context(a)->_needs_scan);
  EXPECT_TRUE(c._shield_alerts.count(30));
  EXPECT_TRUE(c._verified_at.count(30));
  EXPECT_TRUE(c._home_hint.count(30));
}

TEST_F(BooksTest, ABlockedAccountWithARecoveryTimeAsksForRecoveryInstead) {
  c.host_enabled = true;
  c.ctx()._account_blocked = true;
  c.ctx()._recover_at = now() + 300;
  c.pause._toggle_engine_pause(display_title(acc));
  EXPECT_FALSE(c._title_paused(acc));
  EXPECT_TRUE(c._manual_recover.count(c._ckey(acc)));
  EXPECT_TRUE(c.logged("已请求恢复，等待当前操作结束后重新扫描"));
}

// ---- manual switch ----

struct SwitchTest : BooksTest {
  AccountEntry a = role_of(30, "MuMu-3", "812:甲", "甲");
  AccountEntry b = role_of(30, "MuMu-3", "812:乙", "乙");
  AccountEntry d = role_of(30, "MuMu-3", "812:丙", "丙");
  void SetUp() override {
    for (const auto& x : {a, b, d}) {
      c.host(x);
      RoleRecord r;
      r.name = x.label;
      c.identities.set_entry_role(x, r);
    }
    c._window_role[30] = c._ckey(b);
  }
};

TEST_F(SwitchTest, TheMenuListsTheWindowsRolesWithTheOnlineOneDisabled) {
  const auto items = c.pause._switch_menu_items(a);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].label, "乙（当前在线）");
  EXPECT_FALSE(items[1].enabled);
  EXPECT_TRUE(items[0].enabled);
}

TEST_F(BooksTest, AnAppSlotIsListedAndAnnouncedByItsAppName) {
  AccountEntry first = window(31, "MuMu-4", "MuMu-4 · 31 · 国服 · 甲");
  first.app_slot = "国服";
  first.package = "com.gof.china";
  first.role = "812:甲";
  AccountEntry other = window(31, "MuMu-4", "MuMu-4 · 31 · 国际服");
  other.app_slot = "国际服";
  other.package = "com.gof.global";
  for (const auto& x : {first, other}) c.host(x);
  RoleRecord r;
  r.name = "甲";
  c.identities.set_entry_role(first, r);
  const auto items = c.pause._switch_menu_items(first);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].label, "国服 · 甲");
  EXPECT_EQ(items[1].label, "国际服") << "a slot without a role name is its app alone";
  c.host_enabled = true;
  c.pause._request_switch(31, c._ckey(other));
  EXPECT_TRUE(c.logged("手动切号：当前任务结束后切换到「国际服」"));
}

// Requests of two windows are served in the order they were made, one a pass.
TEST_F(SwitchTest, RequestsOfTwoWindowsAreServedInTheOrderTheyWereMade) {
  AccountEntry x = role_of(40, "MuMu-4", "812:子", "子");
  AccountEntry y = role_of(40, "MuMu-4", "812:丑", "丑");
  for (const auto& e : {x, y}) c.host(e);
  c._window_role[40] = c._ckey(y);
  c.host_enabled = true;
  c.pause._request_switch(40, c._ckey(x));
  c.pause._request_switch(30, c._ckey(a));
  EXPECT_EQ(c._take_manual_switch(now()), 3);
  EXPECT_EQ(c._take_manual_switch(now()), 0);
  EXPECT_EQ(c._take_manual_switch(now()), std::nullopt);
}

TEST_F(SwitchTest, ARequestWaitsForHostingAndTheLatestChoiceWins) {
  c.pause._request_switch(30, c._ckey(a));
  EXPECT_TRUE(c.logged("请先开始托管，再手动切号"));
  EXPECT_EQ(c._take_manual_switch(now()), std::nullopt);
  c.host_enabled = true;
  c.pause._request_switch(30, c._ckey(a));
  c.pause._request_switch(30, c._ckey(d));
  EXPECT_EQ(c.count_logged("手动切号：当前任务结束后切换到「"), 2);
  EXPECT_EQ(c._take_manual_switch(now()), 2);
  EXPECT_EQ(c._hosting_account, d);
  EXPECT_EQ(c._take_manual_switch(now()), std::nullopt);
}

TEST_F(SwitchTest, AnUnfitTargetIsDroppedAndTheNextRequestIsTried) {
  c.host_enabled = true;
  c.pause._request_switch(30, c._ckey(b));  // already online
  c.pause._request_switch(30, "nobody");
  EXPECT_EQ(c._take_manual_switch(now()), std::nullopt);
  c.pause._request_switch(30, c._ckey(a));
  c.pause._toggle_engine_pause(display_title(a));
  EXPECT_EQ(c._take_manual_switch(now()), std::nullopt);
  c.pause._toggle_engine_pause(display_title(a));
  EXPECT_EQ(c._take_manual_switch(now()), std::nullopt) << "the dropped request does not come back";
}

// ---- mining settings, home hint, keep-awake ----

TEST_F(BooksTest, MiningSettingsLayerTheProfilesAndNeverUseTheMuskSkill) {
  c.books_root.mining_settings = [] {
    return Json{
        {"musk", true},
        {"level", 5},
        {"profiles",
         {{"MuMu-1", {{"level", 6}, {"musk", true}}}, {"MuMu-9 · 40", {{"level", 7}}}, {"MuMu-9", {{"level", 8}}}}}};
  };
  Json layered = mining::DEFAULTS();
  layered["level"] = 6;
  EXPECT_EQ(c.mining._mining_settings(acc), layered);
  AccountEntry x = window(40, "MuMu-9");
  AccountEntry y = window(41, "MuMu-9");
  c._hosting_accounts.push_back(x);
  c._hosting_accounts.push_back(y);
  EXPECT_EQ(c.mining._mining_settings(x)["level"], 7);
  EXPECT_EQ(c.mining._mining_settings(y)["level"], 5);
  Books bare;
  EXPECT_EQ(bare.mining._mining_settings(acc), mining::DEFAULTS()) << "the worker's own defaults, musk off";
}

TEST_F(BooksTest, ARolesOwnMiningProfileIsFoundUnderItsKeyAndUnderTheKeyOfAnEarlierFile) {
  AccountEntry first = window(50, "MuMu-7"), second = window(50, "MuMu-7");
  first.role = "1:甲";
  second.role = "2:乙";
  c._hosting_accounts.push_back(first);
  c._hosting_accounts.push_back(second);
  Json profiles = {{"MuMu-7", {{"level", 8}}},
                   {mining::role_profile_key(first), {{"level", 3}}},
                   {mining::earlier_role_profile_keys(second).back(), {{"level", 4}}}};
  c.books_root.mining_settings = [&profiles] { return Json{{"level", 5}, {"profiles", profiles}}; };
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 3);
  EXPECT_EQ(c.mining._mining_settings(second)["level"], 4);
  profiles["MuMu-7#2:乙"] = {{"level", 6}};
  EXPECT_EQ(c.mining._mining_settings(second)["level"], 6) << "the key of the version before comes first";
  profiles.erase(mining::earlier_role_profile_keys(second).back());
  profiles.erase("MuMu-7#2:乙");
  EXPECT_EQ(c.mining._mining_settings(second)["level"], 8) << "the window's own profile under it";
  // A key of that version that a hosted window also has is that window's, not the role's.
  profiles.erase(mining::role_profile_key(first));
  profiles["MuMu-7#1:甲"] = {{"level", 2}};
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 2) << "no such window hosted";
  AccountEntry titled = window(51, "MuMu-7#1:甲");
  c._hosting_accounts.push_back(titled);
  EXPECT_EQ(c.mining._mining_settings(titled)["level"], 2);
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 8) << "the role's window's profile, not the titled window's";
  profiles[mining::earlier_role_profile_keys(first).back()] = {{"level", 4}};
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 4) << "the next earlier key is the role's";
  profiles[mining::role_profile_key(first)] = {{"level", 3}};
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 3);
  AccountEntry twin = window(52, "MuMu-7#1:甲");
  c._hosting_accounts.push_back(twin);
  profiles.erase(mining::role_profile_key(first));
  profiles.erase(mining::earlier_role_profile_keys(first).back());
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 2) << "two windows so titled have their handles in their keys";
}

// The mining page lists the desktop's windows, hosted or not: an earlier key
// of a role that a window there has is that window's on the hosting side too.
TEST_F(BooksTest, AnEarlierRoleKeyThatAWindowOnTheDesktopHasIsThatWindowsNotTheRoles) {
  AccountEntry first = window(50, "MuMu-7"), second = window(50, "MuMu-7");
  first.role = "1:甲";
  second.role = "2:乙";
  c._hosting_accounts = {first, second};
  std::vector<CandidateWindow> desktop;
  int asked = 0;
  c.parts.roster.list_windows_fn = [&] {
    ++asked;
    return desktop;
  };
  c.parts.roster.is_emulator_window_fn = [](long long) { return true; };
  Json profiles = {{"MuMu-7", {{"level", 8}}}, {"MuMu-7#1:甲", {{"level", 2}}}};
  c.books_root.mining_settings = [&profiles] { return Json{{"level", 5}, {"profiles", profiles}}; };
  const CandidateWindow role_window{"MuMu-7", 960, 540, 50};
  const struct {
    const char* what;
    std::vector<CandidateWindow> desktop;
    int level;
  } cases[] = {
      {"no such window open", {role_window}, 2},
      {"one window so titled, not hosted", {role_window, {"MuMu-7#1:甲", 960, 540, 60}}, 8},
      {"two windows so titled have their handles in their keys",
       {role_window, {"MuMu-7#1:甲", 960, 540, 60}, {"MuMu-7#1:甲", 960, 540, 61}},
       2},
      {"an empty desktop", {}, 2},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    desktop = t.desktop;
    asked = 0;
    EXPECT_EQ(c.mining._mining_settings(first)["level"], t.level);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(c.mining._mining_settings(second)["level"], 8) << "no earlier key of its own: the window's profile";
    EXPECT_EQ(asked, 1) << "the desktop is asked only for a role with a profile under an earlier key";
  }
  c.parts.roster.list_windows_fn = []() -> std::vector<CandidateWindow> { throw std::runtime_error("enum failed"); };
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 2) << "an unlisted desktop hides no window";
  c.parts.roster.list_windows_fn = [&] {
    ++asked;
    return desktop;
  };
  desktop = cases[1].desktop;
  profiles[mining::role_profile_key(first)] = {{"level", 3}};
  asked = 0;
  EXPECT_EQ(c.mining._mining_settings(first)["level"], 3) << "the role's own key comes first";
  EXPECT_EQ(asked, 0);
}

TEST_F(BooksTest, TheHomeHintIsKeptOnlyWithoutInputSinceTheConfirmation) {
  auto s = running(11, "daily");
  s->options._home_at = 50.0;
  s->options._home_lines = common::OcrLines{{"城镇", 0.5, 0.5}};
  {
    CoreSession seen(s);
    c._remember_home(seen);
  }
  ASSERT_TRUE(c._home_hint.count(11));
  EXPECT_EQ(c._home_hint[11]["at"], 50.0);
  s->options._home_at = 0.0;
  {
    CoreSession seen(s);
    c._remember_home(seen);
  }
  EXPECT_FALSE(c._home_hint.count(11));
}

// Input on the window after the home screen was confirmed makes the hint
// stale; input at the very moment of the confirmation does not.
TEST_F(BooksTest, TheHomeHintGoesWithInputAfterTheConfirmationAndStaysWithInputAtIt) {
  struct Case {
    const char* what;
    double tap_to_confirmation;  // seconds from the last tap to the confirmation
    double confirmation_to_tap;  // seconds from the confirmation to the last tap
    bool kept;
  } cases[] = {
      {"a tap after the confirmation", 0, 1, false},
      {"a tap at the confirmation", 0, 0, true},
      {"a tap before the confirmation", 5, 0, true},
  };
  for (const auto& k : cases) {
    Books b;
    b.host(acc);
    // Taps go to the window's own channel, without the humanising pauses.
    auto window_channel = std::make_shared<testkit::ScriptedChannel>(11);
    autopilot::SessionArgs args;
    args.channel = window_channel;
    args.mode = autopilot::Mode::daily;
    auto s = std::make_shared<autopilot::SessionCore>(std::move(args));
    b._home_hint[11] = Json{{"at", 1.0}, {"lines", Json::array()}};
    if (k.tap_to_confirmation > 0) {
      window_channel->click({0.5, 0.5});
      clock->advance(k.tap_to_confirmation);
    }
    const double confirmed = common::monotonic();
    clock->advance(k.confirmation_to_tap);
    if (k.tap_to_confirmation == 0) window_channel->click({0.5, 0.5});
    s->options._home_at = confirmed;
    s->options._home_lines = common::OcrLines{{"城镇", 0.5, 0.5}};
    CoreSession seen(s);
    b._remember_home(seen);
    ASSERT_EQ(b._home_hint.count(11) > 0, k.kept) << k.what;
    if (k.kept) {
      EXPECT_EQ(b._home_hint[11]["at"], confirmed) << k.what;
    }
  }
}

TEST_F(BooksTest, KeepAwakeIsAskedEveryThirtySecondsWhileBusy) {
  int asks = 0;
  c.awake.keep_fn = [&] { ++asks; };
  c._keep_awake();
  EXPECT_EQ(asks, 0) << "nothing runs";
  c.host_enabled = true;
  c._keep_awake();
  c._keep_awake();
  EXPECT_EQ(asks, 1);
  clock->advance(29.9);
  c._keep_awake();
  EXPECT_EQ(asks, 1) << "asked again only after thirty seconds";
  clock->advance(0.1);
  c._keep_awake();
  EXPECT_EQ(asks, 2);
  c.host_enabled = false;
  clock->advance(30);
  c._keep_awake();
  EXPECT_EQ(asks, 2) << "idle: not asked";
  Books engine;
  c.engines = {&engine};
  c._keep_awake();
  EXPECT_EQ(asks, 3) << "engines still winding down after a stop";
  c.engines.clear();
  clock->advance(30);
  // An account scan runs as the controller's session.
  auto book = std::make_shared<fdtest::SessionBook>();
  book->scripts = {{{}, {}, [&] { c._keep_awake(); }}};
  auto ch = std::make_shared<fdtest::FakeChannel>();
  c.scan._scan_emulator_apps(
      7, "MuMu-7", {}, {}, nullptr, {}, {}, [ch](long long, auto) { return ch; }, book->factory());
  EXPECT_EQ(asks, 4) << "a scan keeps the computer awake";
  clock->advance(30);
  c._keep_awake();
  EXPECT_EQ(asks, 4) << "after the scan: idle";
  // So does a beast rally of the main window, hosting off.
  c.books_root.beast_active = [] { return true; };
  c._keep_awake();
  EXPECT_EQ(asks, 5);
}

// Hosting never withdraws the request: a mining run or a beast rally may
// still need the computer awake after hosting stops; the program's close
// releases it.
TEST_F(BooksTest, StoppingHostingAndClosingTheControllerLeaveTheComputerAwake) {
  os_bridge::ScopedSimDesktop desk;
  {
    Books shut;
    shut.host_enabled = true;
    shut._keep_awake();
    ASSERT_EQ(desk->execution_state(), 0x80000003u);
    shut._stop();
    shut.host_enabled = false;
    clock->advance(60);
    shut._keep_awake();
  }
  EXPECT_EQ(desk->execution_state(), 0x80000003u);
  EXPECT_EQ(desk->execution_state_calls(), (std::vector<os_bridge::wt::DWORD>{0x80000003u}));
}

}  // namespace
}  // namespace frontdesk::hosting::test
