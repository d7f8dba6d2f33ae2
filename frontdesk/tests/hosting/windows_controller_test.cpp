#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"

namespace frontdesk::hosting {
namespace {

Json J(const char* text) { return Json::parse(text); }

using Controller = HostingController;

// Makes the next line naming `part` fail to be written, once.
void fail_write_once(const ControllerParts& cp, std::string part) {
  auto armed = std::make_shared<bool>(true);
  cp.journal.before_write = [armed, part](std::string_view title, std::string_view msg) {
    if (!*armed || ("[" + std::string(title) + "] " + std::string(msg)).find(part) == std::string::npos) return;
    *armed = false;
    throw std::runtime_error("日志写入失败");
  };
}

struct Fixture : ::testing::Test {
  BuiltController built = Controller::build();
  std::shared_ptr<Controller> c = built.controller;
  const ControllerParts& cp = built.parts;
  // The page's engines, as a page has them.
  frontdesk::hosting::PageCoordinator page{built};
  rota_engine::EngineState& s = c->kernel().state();
  int saves = 0;
  std::vector<CandidateWindow> desktop;
  std::set<long long> emulators;
  void SetUp() override {
    c->kernel().presets = std::make_shared<SharedPresets>();
    c->kernel().presets->save_settings = [this] { ++saves; };
    cp.roster.list_windows_fn = [this] { return desktop; };
    cp.roster.is_emulator_window_fn = [this](long long h) { return emulators.count(h) > 0; };
    cp.roster.max_windows_fn = [] { return 4; };
  }
  void open(long long hwnd, const std::string& title, bool emulator = true) {
    desktop.push_back({title, 960, 540, static_cast<os_bridge::Hwnd>(hwnd)});
    if (emulator) emulators.insert(hwnd);
  }
  void saved(const char* windows, const char* apps = "{}", const char* roles = "{}") {
    c->kernel().presets->hosting_windows = J(windows);
    c->kernel().presets->hosting_apps = J(apps);
    c->kernel().presets->hosting_roles = J(roles);
  }
  std::vector<std::string> hosted_labels() {
    std::vector<std::string> out;
    for (const auto& a : s.accounts) out.push_back(a.label);
    return out;
  }
};

// ---- restore -------------------------------------------------------------------

TEST_F(Fixture, RestoreTakesSavedTitlesInSavedOrderUpToFour) {
  for (int i = 1; i <= 5; ++i) open(100 + i, "W" + std::to_string(i));
  saved(R"(["W5","W3","W1","W2","W4"])");
  cp.roster._restore_saved_windows();
  EXPECT_EQ(hosted_labels(), (std::vector<std::string>{"W5 · 105", "W3 · 103", "W1 · 101", "W2 · 102"}));
  EXPECT_EQ(s.round_robin_index, -1);
  EXPECT_EQ(s.active_account->label, "W5 · 105");
  EXPECT_EQ(s.contexts.size(), 4u);
  // A second call keeps what is hosted.
  saved(R"(["W4"])");
  cp.roster._restore_saved_windows();
  EXPECT_EQ(hosted_labels().size(), 4u);
}

TEST_F(Fixture, RestoreMatchesTitlesExactlyAndOncePerWindow) {
  open(1, "MuMu");
  open(2, "MuMu");
  open(3, "mumu");
  saved(R"(["MuMu","MuMu","MuMu","MUMU"])");
  cp.roster._restore_saved_windows();
  EXPECT_EQ(hosted_labels(), (std::vector<std::string>{"MuMu · 1", "MuMu · 2"}));
  EXPECT_EQ(c->kernel().presets->hosting_windows, J(R"(["MuMu","MuMu","MuMu","MUMU"])"));
}

// The restore takes the windows the window choice offers: with no emulator
// open that is every window, so a saved title comes back on whatever window
// bears it; with an emulator open, only emulator windows are offered.
TEST_F(Fixture, RestoreTakesTheWindowsTheChoiceOffers) {
  open(7, "MuMu-1", false);
  saved(R"(["MuMu-1"])");
  cp.roster._restore_saved_windows();
  EXPECT_EQ(hosted_labels(), (std::vector<std::string>{"MuMu-1 · 7"}));
}

TEST_F(Fixture, RestoreSkipsAWindowThatIsNoEmulatorBesideAnEmulator) {
  open(7, "MuMu-1", false);
  open(8, "MuMu-2");
  saved(R"(["MuMu-1","MuMu-2"])");
  cp.roster._restore_saved_windows();
  EXPECT_EQ(hosted_labels(), (std::vector<std::string>{"MuMu-2 · 8"}));
}

TEST_F(Fixture, AWindowlessEngineNeverRestores) {
  open(1, "W1");
  saved(R"(["W1"])");
  c->_solo = true;
  cp.roster._restore_saved_windows();
  EXPECT_TRUE(s.accounts.empty());
}

TEST_F(Fixture, AccountSourceListsEmulatorsThenHostedOthers) {
  open(1, "Editor", false);
  open(2, "MuMu-1");
  open(3, "Hosted", false);
  desktop.push_back({"zero", 960, 540, 0});
  s.accounts = {AccountEntry{"Hosted · 3", "Hosted", 3, "", "", ""}};
  std::vector<long long> got;
  for (const auto& w : cp.roster._account_source()) got.push_back(w.hwnd);
  EXPECT_EQ(got, (std::vector<long long>{2, 3}));
  cp.roster.list_windows_fn = []() -> std::vector<CandidateWindow> { throw std::runtime_error("enum failed"); };
  EXPECT_TRUE(cp.roster._account_source().empty());
}

TEST(GroupHostingAccounts, WindowsInOrderOfTheirFirstEntryEntriesAsGiven) {
  auto e = [](std::string label, long long hwnd) {
    HostedEntry h;
    h.entry.label = std::move(label);
    h.entry.hwnd = hwnd;
    return h;
  };
  EXPECT_TRUE(WindowRoster::_group_hosting_accounts({}).empty());
  const auto groups = WindowRoster::_group_hosting_accounts({e("a", 7), e("b", 5), e("c", 7), e("d", 5), e("f", 9)});
  std::vector<std::pair<long long, std::vector<std::string>>> got;
  for (const auto& [hwnd, entries] : groups) {
    got.push_back({hwnd, {}});
    for (const auto& x : entries) got.back().second.push_back(x.entry.label);
  }
  EXPECT_EQ(
      got, (std::vector<std::pair<long long, std::vector<std::string>>>{{7, {"a", "c"}}, {5, {"b", "d"}}, {9, {"f"}}}));
}

TEST_F(Fixture, TheAppSummaryIsTheWindowsScanSummary) {
  saved("[]", R"({"W":{"apps":[{"package":"a","selected":true},{"package":"b","selected":true}]}})",
        R"({"W@a":{"roles":[{"name":"1","kingdom":"1","selected":true}]},"W@b":{"roles":[{"name":"4","kingdom":"1",
      "selected":true},{"name":"5","kingdom":"1","selected":false}]}})");
  EXPECT_EQ(cp.roster._app_summary("W"), "2 个 App · 2 个账号");
  EXPECT_EQ(cp.roster._app_summary("W"), cp.roster._window_scan_summary("W"));
  EXPECT_EQ(cp.roster._app_summary("Other"), "未扫描账号");
}

// ---- confirm of the window choice ------------------------------------------------

TEST_F(Fixture, ConfirmReplacesTheHostedWindows) {
  saved("[]", "{}", R"({"A":{"roles":[{"name":"x","kingdom":"1","selected":true},{"name":"y","kingdom":"1",
      "selected":true},{"name":"z","kingdom":"1","selected":true}]},"B":{"roles":[{"name":"p","kingdom":"2",
      "selected":true},{"name":"q","kingdom":"2","selected":true}]}})");
  const auto r = cp.roster.confirm_windows({{1, "A", 0, 0, ""}, {2, "B", 0, 0, ""}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "已选择 2 个模拟器窗口（共 5 个托管条目）");
  EXPECT_EQ(c->kernel().presets->hosting_windows, J(R"(["A","B"])"));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(s.active_account->label, "A · 1 · x");
  EXPECT_EQ(s.round_robin_index, -1);
  EXPECT_EQ(
      cp.roster
          .confirm_windows(
              {{1, "A", 0, 0, ""}, {2, "B", 0, 0, ""}, {3, "C", 0, 0, ""}, {4, "D", 0, 0, ""}, {5, "E", 0, 0, ""}})
          .message,
      "最多同时运行 4 个模拟器窗口。");
}

// A session that started after the dialog opened used to leave the settings
// saved and the contexts emptied before the activation refused.
TEST_F(Fixture, ConfirmRefusedWhileASessionRunsChangesNothing) {
  saved(R"(["Old"])");
  s.accounts = {AccountEntry{"Old · 9", "Old", 9, "", "", ""}};
  c->engine()._activate_account(s.accounts[0]);
  c->host_session_running = true;
  const auto r = cp.roster.confirm_windows({{1, "A", 0, 0, ""}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "请先停止托管和当前操作，再更换模拟器窗口。");
  EXPECT_EQ(c->kernel().presets->hosting_windows, J(R"(["Old"])"));
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(hosted_labels(), std::vector<std::string>{"Old · 9"});
  EXPECT_EQ(s.contexts.size(), 1u);
  EXPECT_EQ(s.active_account->label, "Old · 9");
}

// ---- task exceptions --------------------------------------------------------------

struct Exceptions : Fixture {
  AccountEntry ann;
  void SetUp() override {
    Fixture::SetUp();
    saved("[]", "{}", R"({"W":{"roles":[{"name":"[AB] An n","kingdom":" #4010 ","selected":true}]}})");
    c->install_entries(cp.roster._expand_roles({5, "W", 0, 0, ""}));
    ann = s.accounts[0];
    for (const auto& row : TASKS) s.switches[std::string(row.key)] = false;
  }
};

TEST_F(Exceptions, IdentityOfRolesAndPlainEntries) {
  EXPECT_EQ(cp.exceptions._account_identity(&ann), "role:4010:Ann");
  AccountEntry plain{"P · 6", "P", 6, "", "", ""};
  EXPECT_EQ(cp.exceptions._account_identity(&plain), "");
  cp.identities.set_entry_role(plain, std::nullopt, "777");
  EXPECT_EQ(cp.exceptions._account_identity(&plain), "777");
  c->kernel().presets->hosting_task_exceptions = J(R"({"777":["intel"]})");
  EXPECT_FALSE(c->task_enabled_for("intel", plain));
}

TEST_F(Exceptions, TaskEnabledRulesInOrder) {
  s.switches["intel"] = true;
  EXPECT_TRUE(c->task_enabled_for("intel", ann));  // no presets: the switches
  EXPECT_FALSE(c->task_enabled_for("daily", ann));
  c->kernel().presets->hosting_task_exceptions = J(R"({"role:4010:Ann":["intel","daily"]})");
  EXPECT_FALSE(c->task_enabled_for("intel", ann));
  EXPECT_EQ(cp.exceptions._skipped_tasks_of(nullptr), (std::set<std::string>{"daily", "intel"}));
  c->kernel().presets->hosting_task_exceptions = Json::object();
  c->kernel().presets->store.hosting_presets =
      J(R"([{"id":"a","name":"甲","switches":{"donate":true,"intel":false}}])");
  ensure_presets_initialized(&c->kernel().presets->store);
  EXPECT_TRUE(c->task_enabled_for("daily", ann));   // built-in: on with presets
  EXPECT_TRUE(c->task_enabled_for("donate", ann));  // the preset, not the switches
  EXPECT_FALSE(c->task_enabled_for("intel", ann));
  c->kernel().presets->hosting_task_exceptions = J(R"({"role:4010:Ann":["daily"]})");
  EXPECT_FALSE(c->task_enabled_for("daily", ann));  // a skipped built-in task
}

TEST_F(Exceptions, TaskEnabledReadsTheAccountsBoundPresetAndLeavesTheStoreAsItWas) {
  c->kernel().presets->store.hosting_presets = J(R"([{"id":"a","name":"甲","switches":{"intel":false,"donate":false}},
                                            {"id":"b","name":"乙","switches":{"intel":true,"donate":true}}])");
  ensure_presets_initialized(&c->kernel().presets->store);
  const Json before = c->kernel().presets->store.hosting_presets;
  EXPECT_FALSE(c->task_enabled_for("intel", ann));  // unbound: the first preset
  EXPECT_FALSE(c->task_enabled_for("donate", ann));
  c->kernel().presets->store.hosting_account_presets = J(R"({"role:4010:Ann":"b"})");
  EXPECT_TRUE(c->task_enabled_for("intel", ann));
  EXPECT_TRUE(c->task_enabled_for("donate", ann));
  AccountEntry other{"P · 6", "P", 6, "", "", ""};
  EXPECT_FALSE(c->task_enabled_for("intel", other));  // another account: the first
  EXPECT_EQ(c->kernel().presets->store.hosting_presets, before);
}

TEST_F(Exceptions, SetStoresInTaskOrderSavesAndWakesOnlySwitchedOnHosts) {
  cp.exceptions._set_task_exceptions("role:4010:Ann", {"intel", "daily", "nonsense"});
  EXPECT_EQ(c->kernel().presets->hosting_task_exceptions, J(R"({"role:4010:Ann":["daily","intel"]})"));
  EXPECT_EQ(saves, 1);
  const BuiltController built_engine = Controller::build();
  const auto& engine = built_engine.controller;
  engine->kernel().presets = c->kernel().presets;
  engine->_solo = true;
  engine->install_entries(cp.roster._expand_roles({5, "W", 0, 0, ""}));
  engine->kernel().state().switches["intel"] = true;
  page.pool._engines = {engine};
  s.switches["intel"] = false;
  engine->kernel().active()._last_run["scan"] = 100;
  c->kernel().active()._last_run["scan"] = 100;
  cp.exceptions._set_task_exceptions("role:4010:Ann", {"daily"});
  EXPECT_EQ(engine->kernel().active()._last_run.count("scan"), 0u);  // its intel switch is on
  EXPECT_EQ(c->kernel().active()._last_run.count("scan"), 1u);       // off here: not woken
  cp.exceptions._set_task_exceptions("role:4010:Ann", {});
  EXPECT_EQ(c->kernel().presets->hosting_task_exceptions, Json::object());
  EXPECT_EQ(saves, 3);
  cp.exceptions._set_task_exceptions("", {"intel"});
  EXPECT_EQ(saves, 3);
}

TEST_F(Exceptions, ExceptionAccountIsTheEnginesEntryOfTheSameKey) {
  EXPECT_EQ(cp.exceptions._exception_account(ann), ann);
  const BuiltController built_engine = Controller::build();
  const auto& engine = built_engine.controller;
  AccountEntry theirs = ann;
  theirs.package = "com.learned";  // the engine knows more of the entry
  engine->kernel().state().accounts = {theirs};
  page.pool._engines = {engine};
  EXPECT_EQ(cp.exceptions._exception_account(ann).package, "com.learned");
  AccountEntry other = ann;
  other.role = "4010:Bob";
  EXPECT_EQ(cp.exceptions._exception_account(other), other);
}

// A plain window whose engine read the game account id before the page's
// copy has it: the engine's entry, with that id, is the one the exceptions
// are stored under; with no engine, the entry as given.
TEST_F(Exceptions, AnEnginesLearnedAccountIdKeysThePlainEntrysExceptions) {
  const HostedEntry page_entry = cp.roster._expand_roles({6, "P", 0, 0, ""}).front();
  EXPECT_EQ(account_identity(cp.exceptions._exception_account(page_entry)), "");
  const BuiltController built_engine = Controller::build();
  const auto& engine = built_engine.controller;
  engine->kernel().state().accounts = {page_entry.entry};
  built_engine.parts.identities.set_entry_role(page_entry.entry, std::nullopt, "777");
  page.pool._engines = {engine};
  const HostedEntry bound = cp.exceptions._exception_account(page_entry);
  EXPECT_EQ(bound.entry, page_entry.entry);
  EXPECT_EQ(account_identity(bound), "777");
  c->kernel().presets->hosting_task_exceptions = J(R"({"777":["intel"]})");
  EXPECT_EQ(cp.exceptions._skipped_tasks(bound), std::set<std::string>{"intel"});
  EXPECT_TRUE(cp.exceptions._skipped_tasks(page_entry).empty());
}

// ---- role-list changes while hosting runs ----------------------------------------

struct RoleChanges : Fixture {
  void SetUp() override {
    Fixture::SetUp();
    saved("[]", "{}", R"({"A":{"roles":[{"name":"a1","kingdom":"1","selected":true},{"name":"a2","kingdom":"1",
        "selected":true}]},"C":{"roles":[]}})");
    std::vector<HostedEntry> all = cp.roster._expand_roles({1, "A", 0, 0, ""});
    for (auto& e : cp.roster._expand_roles({2, "B", 0, 0, ""})) all.push_back(e);
    for (auto& e : cp.roster._expand_roles({3, "C", 0, 0, ""})) all.push_back(e);
    c->install_entries(all);
  }
};

TEST_F(RoleChanges, AnIdleControllerAppliesAtOnceInPlace) {
  c->kernel().presets->hosting_roles["B"] = J(R"({"roles":[{"name":"b1","kingdom":"2","selected":true},{"name":"b2",
      "kingdom":"2","selected":true}]})");
  c->_queue_role_change({2, "B", 0, 0, ""});
  EXPECT_EQ(hosted_labels(),
            (std::vector<std::string>{"A · 1 · a1", "A · 1 · a2", "B · 2 · b1", "B · 2 · b2", "C · 3"}));
  EXPECT_TRUE(c->_pending_roles.empty());
  EXPECT_EQ(s.window_role[2], OTHER_ROLE);
  const auto lines = cp.journal.log_lines();
  EXPECT_EQ(lines.back(), "多号名单已更新：2 个角色");
}

// The engine that hosts a window's entry alone tells whether its new list
// waits; without one, any engine holding a record for the window does.
TEST_F(RoleChanges, TheEngineHostingTheEntryAloneTellsWhetherItsListWaits) {
  const AccountEntry entry = s.accounts.back();  // C · 3
  const BuiltController built_host = Controller::build();
  const BuiltController built_other = Controller::build();
  const auto& host = built_host.controller;
  const auto& other = built_other.controller;
  host->kernel().state().accounts = {entry};
  other->kernel().state().accounts = {s.accounts.front()};
  other->_pending_roles.emplace_back(3, WindowRecord{3, "C", 0, 0, ""});
  page.pool._engines = {other, host};
  EXPECT_FALSE(c->_account_list_pending(3, entry)) << "the hosting engine holds nothing";
  host->_pending_roles.emplace_back(3, WindowRecord{3, "C", 0, 0, ""});
  EXPECT_TRUE(c->_account_list_pending(3, entry));
  page.pool._engines = {other};
  EXPECT_TRUE(c->_account_list_pending(3, entry)) << "no engine hosts it: the other's record counts";
  page.pool._engines.clear();
}

// A role saved again with another kingdom (a state transfer) keeps its
// label and so its pause, though its key changed.
TEST_F(RoleChanges, APausedRoleStaysPausedWhenItsKingdomChanges) {
  const AccountEntry before = s.accounts.front();
  ASSERT_EQ(before.label, "A · 1 · a1");
  cp.pause._toggle_engine_pause(before.label);
  c->kernel().presets->hosting_roles["A"] = J(R"({"roles":[{"name":"a1","kingdom":"7","selected":true},
      {"name":"a2","kingdom":"1","selected":true}]})");
  c->_queue_role_change({1, "A", 0, 0, ""});
  const AccountEntry after = s.accounts.front();
  EXPECT_EQ(after.label, before.label);
  EXPECT_NE(account_ckey(after), account_ckey(before));
  EXPECT_TRUE(cp.pause.holds_title(display_title(after)));
  EXPECT_FALSE(cp.pause.holds_title(display_title(s.accounts[1])));
}

TEST_F(RoleChanges, ABusyControllerWaitsAndTheTableShowsTheNewList) {
  c->kernel().presets->hosting_roles["C"] = J(R"({"roles":[{"name":"c1","kingdom":"3","selected":true}]})");
  c->host_session_running = true;
  c->_queue_role_change({3, "C", 0, 0, ""});
  c->_queue_role_change({3, "C", 0, 0, ""});
  EXPECT_EQ(hosted_labels().back(), "C · 3");
  EXPECT_EQ(c->_account_table_entries().back().entry.label, "C · 3 · c1");
  EXPECT_TRUE(c->_account_list_pending(3, s.accounts.back()));
  // The waiting role's row tells the tasks its role skips.
  c->kernel().presets->hosting_task_exceptions = J(R"({"role:3:c1":["pet","intel"]})");
  const auto view = page.publish_page_view();
  const auto row =
      std::find_if(view->rows.begin(), view->rows.end(), [](const auto& r) { return r.title == "C · 3 · c1"; });
  ASSERT_NE(row, view->rows.end());
  EXPECT_NE(row->values[0].second.find(" · 例外2项"), std::string::npos) << row->values[0].second;
  c->host_session_running = false;
  c->_apply_role_changes();
  EXPECT_EQ(hosted_labels().back(), "C · 3 · c1");
  EXPECT_FALSE(c->_account_list_pending(3, s.accounts.back()));
}

// A window whose change fails ends the apply: the error reaches the caller,
// and the window after it keeps hosting its old list, its change dropped.
TEST_F(RoleChanges, AWindowFailingEndsTheApplyThere) {
  c->kernel().presets->hosting_roles["B"] = J(R"({"roles":[{"name":"b1","kingdom":"2","selected":true}]})");
  c->kernel().presets->hosting_roles["C"] = J(R"({"roles":[{"name":"c1","kingdom":"3","selected":true}]})");
  c->host_session_running = true;
  c->_queue_role_change({2, "B", 0, 0, ""});
  c->_queue_role_change({3, "C", 0, 0, ""});
  c->host_session_running = false;
  fail_write_once(cp, "[B] 多号名单已更新");
  EXPECT_THROW(c->_apply_role_changes(), std::runtime_error);
  EXPECT_EQ(hosted_labels().back(), "C · 3");
  EXPECT_FALSE(c->_account_list_pending(3, s.accounts.back()));
}

TEST_F(RoleChanges, ProgressFollowsTheContextKeyAndThePlainAccountPassesToTheCurrentRole) {
  c->engine()._activate_account(s.accounts[2]);  // B, a plain account
  c->kernel().active().host_profile = J(R"({"name":"Bee","kingdom":"2"})");
  c->kernel().active()._last_run["scan"] = 42;
  s.verified_at[2] = 5;
  c->kernel().presets->hosting_roles["B"] = J(R"({"roles":[{"name":"Bee","kingdom":"2","selected":true,"current":true},
      {"name":"Bo","kingdom":"2","selected":true}]})");
  c->_queue_role_change({2, "B", 0, 0, ""});
  EXPECT_EQ(s.active_account->label, "A · 1 · a1");  // the active plain key is gone
  EXPECT_EQ(s.round_robin_index, 0);
  auto ctx = c->kernel().stored_context(s.accounts[2]);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->_last_run["scan"], 42);
  EXPECT_EQ(s.window_role[2], "2#2:Bee");
  EXPECT_EQ(s.verified_at.count(2), 1u);
}

// The profile's kingdom is matched by its Python text: a stored true is the
// kingdom "True".
TEST_F(RoleChanges, AProfileKingdomThatIsNoTextMatchesByItsPythonText) {
  c->engine()._activate_account(s.accounts[2]);
  c->kernel().active().host_profile = J(R"({"name":"Bee","kingdom":true})");
  c->kernel().active()._last_run["scan"] = 42;
  c->kernel().presets->hosting_roles["B"] = J(R"({"roles":[{"name":"Bee","kingdom":"True","selected":true,
      "current":true},{"name":"Bo","kingdom":"2","selected":true}]})");
  c->_queue_role_change({2, "B", 0, 0, ""});
  auto ctx = c->kernel().stored_context(s.accounts[2]);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->_last_run["scan"], 42);
  EXPECT_EQ(s.window_role[2], "2#True:Bee");
}

TEST_F(RoleChanges, AnIdLearnedWhileHostingOutlivesTheSavedOne) {
  const AccountEntry a1 = s.accounts[0];
  cp.identities.set_entry_role(a1, cp.identities.hosted_entry(a1).role, "learned-1");
  c->kernel().presets->hosting_roles["A"]["roles"][0]["account"] = "saved-9";
  c->_queue_role_change({1, "A", 0, 0, ""});
  EXPECT_EQ(cp.identities.hosted_entry(s.accounts[0]).game_account_id, "learned-1");
}

TEST_F(RoleChanges, APlainWindowGainingTwoAppsOnlyOneWithRolesTakesTheWholeList) {
  c->kernel().presets->hosting_apps["B"] = J(R"({"apps":[{"package":"com.a","label":"国际服","selected":true},
      {"package":"com.b","label":"亚服","selected":true}]})");
  c->kernel().presets->hosting_roles["B@com.a"] = J(R"({"roles":[{"name":"b1","kingdom":"2","selected":true}]})");
  c->_queue_role_change({2, "B", 0, 0, ""});
  std::vector<AccountEntry> of_b;
  for (const auto& a : s.accounts)
    if (a.hwnd == 2) of_b.push_back(a);
  ASSERT_EQ(of_b.size(), 2u) << "one role of the first app, the second app plain";
  EXPECT_EQ(of_b[0].package, "com.a");
  EXPECT_EQ(of_b[1].package, "com.b");
  EXPECT_FALSE(cp.identities.hosted_entry(of_b[1]).role.has_value());
  EXPECT_EQ(s.window_role[2], OTHER_ROLE) << "no role is known to be online";
  EXPECT_TRUE(c->_pending_roles.empty());
  EXPECT_EQ(cp.journal.log_lines().back(), "多号名单已更新：2 个角色");
}

// Every role of A unticked: one plain entry, the window's online role
// forgotten, and the line names a single-account window.
TEST_F(RoleChanges, AWindowWhoseRolesAreAllUntickedBecomesOnePlainAccount) {
  s.window_role[1] = account_ckey(s.accounts[0]);
  c->kernel().presets->hosting_roles["A"] = J(R"({"roles":[{"name":"a1","kingdom":"1","selected":false},
      {"name":"a2","kingdom":"1","selected":false}]})");
  c->_queue_role_change({1, "A", 0, 0, ""});
  EXPECT_EQ(hosted_labels(), (std::vector<std::string>{"A · 1", "B · 2", "C · 3"}));
  EXPECT_EQ(s.window_role.count(1), 0u);
  EXPECT_EQ(cp.journal.log_lines().back(), "多号名单已更新：1 个窗口(单号)");
}

TEST_F(RoleChanges, ARecordForAnUnhostedWindowIsDroppedSilently) {
  const auto before = cp.journal.log_lines().size();
  c->_queue_role_change({99, "Z", 0, 0, ""});
  EXPECT_TRUE(c->_pending_roles.empty());
  EXPECT_EQ(cp.journal.log_lines().size(), before);
}

}  // namespace
}  // namespace frontdesk::hosting
