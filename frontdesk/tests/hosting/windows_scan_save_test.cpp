#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autopilot/role_record.h"
#include "hosting/hosting_controller.h"
#include "scan_fakes.h"

namespace frontdesk::hosting {
namespace {

using fdtest::role;
Json J(const char* text) { return Json::parse(text); }

struct Save : ::testing::Test {
  BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  std::vector<AccountEntry>& hosted = c.kernel().state().accounts;
  int saves = 0;
  ScanSelection s;
  void SetUp() override {
    c.kernel().presets = std::make_shared<SharedPresets>();
    c.kernel().presets->save_settings = [this] { ++saves; };
    cp.roster.max_windows_fn = [] { return 4; };
    s.window = {852, "MuMu-1", 0, 0, ""};
  }
  void tick(const std::string& pkg, const RoleRecord& r, bool on) { s.role_picked[pkg][scan_role_key(r)] = on; }
};

// One role keeps one tick however a scan read it: a kingdom as a number or as
// text, an alliance tag and blanks in the name or none.
TEST(ScanRoleKey, AKingdomNumberOrTextAndATaggedOrBareNameGiveOneKey) {
  using Key = std::pair<std::string, std::string>;
  struct Case {
    const char* record;
    Key key;
  } cases[] = {
      {R"({"name":"Ann Lee","kingdom":1234})", {"1234", "AnnLee"}},
      {R"({"name":"[AB1] Ann  Lee","kingdom":"1234"})", {"1234", "AnnLee"}},
      {R"({"name":"AnnLee","kingdom":0})", {"", "AnnLee"}},
      {R"({"name":"AnnLee","kingdom":"0"})", {"0", "AnnLee"}},  // a text is taken as it is
      {R"({"name":"AnnLee","kingdom":""})", {"", "AnnLee"}},
      {R"({"name":"AnnLee","kingdom":null})", {"", "AnnLee"}},
      {R"({"name":"AnnLee"})", {"", "AnnLee"}},
      {R"({"kingdom":"7"})", {"7", ""}},
  };
  for (const auto& k : cases) EXPECT_EQ(scan_role_key(autopilot::role_from_json(J(k.record))), k.key) << k.record;
}

TEST_F(Save, NothingTickedStillWritesTheAppsAndAllRolesUnticked) {
  s.apps = {{"com.a", "A", true}, {"com.x", "X", false}};
  s.roles_by_pkg = {{"com.a", {role("Ann", "1", true)}}};
  c.kernel().presets->hosting_roles = J(R"({"MuMu-1":{"roles":[]}})");
  const auto out = cp.scan.save_scan_result(s);
  EXPECT_EQ(c.kernel().presets->hosting_apps,
            J(R"({"MuMu-1":{"apps":[{"package":"com.a","label":"A","selected":false}]}})"));
  EXPECT_EQ(c.kernel().presets->hosting_roles["MuMu-1@com.a"]["roles"][0]["selected"], false);
  EXPECT_EQ(c.kernel().presets->hosting_roles["MuMu-1@com.a"]["roles"][0]["exception_key"], "role:1:Ann");
  EXPECT_FALSE(c.kernel().presets->hosting_roles.contains("MuMu-1"));
  EXPECT_EQ(out.msg, "MuMu-1：已保存配置（未选定 App/账号）");
  EXPECT_FALSE(out.added);
  EXPECT_EQ(saves, 1);
}

TEST_F(Save, OneChosenAppCopiesItsListToTheWindowLevelAndJoinsHosting) {
  const RoleRecord ann = role("Ann", "1", true), bob = role("Bob", "1");
  s.apps = {{"com.a", "A", true}, {"com.b", "B", true}};
  s.roles_by_pkg = {{"com.a", {ann, bob}}, {"com.b", {role("Cid", "2")}}};
  s.picked_apps = {{"com.a", true}, {"com.b", true}};
  tick("com.a", ann, true);
  tick("com.a", bob, true);  // com.b's only role stays unticked: not chosen
  const auto out = cp.scan.save_scan_result(s);
  EXPECT_EQ(out.msg, "MuMu-1：已保存 1 个 App · 2 个子账号");
  EXPECT_EQ(c.kernel().presets->hosting_roles["MuMu-1"], c.kernel().presets->hosting_roles["MuMu-1@com.a"]);
  EXPECT_EQ(c.kernel().presets->hosting_apps["MuMu-1"]["apps"][1]["selected"], false);
  EXPECT_TRUE(out.added);
  EXPECT_EQ(c.kernel().presets->hosting_windows, J(R"(["MuMu-1"])"));
  EXPECT_EQ(hosted.size(), 2u);
  EXPECT_EQ(saves, 2);
}

TEST_F(Save, AnAppSavedBeforeStaysListedUntickedAndAStrangerIsDropped) {
  s.apps = {{"com.kept", "留", false}, {"com.tool", "工具", false}, {"com.a", "A", true}};
  s.saved_packages = {"com.kept"};
  s.picked_apps = {{"com.a", true}};
  cp.scan.save_scan_result(s);
  EXPECT_EQ(
      c.kernel().presets->hosting_apps["MuMu-1"]["apps"],
      J(R"([{"package":"com.kept","label":"留","selected":false},{"package":"com.a","label":"A","selected":true}])"));
}

// An app listed twice (a hand-edited file) counts twice among the chosen
// apps, its ticked roles once.
TEST_F(Save, AnAppListedTwiceCountsItsRolesOnce) {
  const RoleRecord ann = role("Ann", "1");
  s.apps = {{"com.a", "A", true}, {"com.a", "A", true}};
  s.roles_by_pkg = {{"com.a", {ann}}};
  s.picked_apps = {{"com.a", true}};
  tick("com.a", ann, true);
  EXPECT_EQ(cp.scan.save_scan_result(s).msg, "MuMu-1：已保存 2 个 App · 1 个子账号");
}

TEST_F(Save, TwoAppsWithoutRolesRotate) {
  s.apps = {{"com.a", "A", true}, {"com.b", "B", true}};
  s.picked_apps = {{"com.a", true}, {"com.b", true}};
  c.kernel().presets->hosting_roles = J(R"({"MuMu-1":{"roles":[]}})");
  EXPECT_EQ(cp.scan.save_scan_result(s).msg, "MuMu-1：2 个游戏 App 轮流托管");
  EXPECT_FALSE(c.kernel().presets->hosting_roles.contains("MuMu-1"));
}

TEST_F(Save, AHostedWindowQueuesItsNewList) {
  hosted = {AccountEntry{"MuMu-1 · 852", "MuMu-1", 852, "", "", ""}};
  c.host_session_running = true;
  s.roles_by_pkg = {{"", {role("Ann", "1")}}};
  tick("", role("Ann", "1"), true);
  const auto out = cp.scan.save_scan_result(s);
  EXPECT_TRUE(out.queued);
  EXPECT_EQ(out.msg, "MuMu-1：已保存 1 个子账号");
  EXPECT_EQ(c._pending_roles.size(), 1u);
  EXPECT_EQ(c.kernel().presets->hosting_windows, Json::array());
}

// At the window limit the window is not taken into hosting: a text that says
// its apps are hosted now says why they are not; a text of what was saved
// stays as it is, and below the limit no text says more.
TEST_F(Save, AtTheWindowLimitATextThatSaysTheAppsAreHostedSaysTheWindowWasNotTaken) {
  const RoleRecord ann = role("Ann", "1");
  struct Case {
    int hosted_windows;
    bool with_role;
    const char* msg;
  } cases[] = {
      {4, false, "MuMu-1：已绑定游戏 App，闪退会自动重开；已达 4 个窗口上限，「MuMu-1」未加入托管"},
      {4, true, "MuMu-1：已保存 1 个 App · 1 个子账号"},
      {3, false, "MuMu-1：已绑定游戏 App，闪退会自动重开"},
  };
  for (const auto& k : cases) {
    hosted.clear();
    for (long long h = 1; h <= k.hosted_windows; ++h) hosted.push_back(AccountEntry{"", "W", h, "", "", ""});
    c.kernel().presets->hosting_windows = Json::array();
    c.kernel().presets->hosting_apps = Json::object();
    c.kernel().presets->hosting_roles = Json::object();
    saves = 0;
    s = {};
    s.window = {852, "MuMu-1", 0, 0, ""};
    s.apps = {{"com.a", "A", true}};
    s.picked_apps = {{"com.a", true}};
    if (k.with_role) {
      s.roles_by_pkg = {{"com.a", {ann}}};
      tick("com.a", ann, true);
    }
    const auto out = cp.scan.save_scan_result(s);
    const bool full = k.hosted_windows == 4;
    EXPECT_EQ(out.msg, k.msg);
    EXPECT_EQ(out.over_limit, full) << k.msg;
    EXPECT_EQ(out.added, !full) << k.msg;
    EXPECT_EQ(hosted.size(), full ? 4u : static_cast<std::size_t>(k.hosted_windows) + 1) << k.msg;
    // The settings were saved all the same; a window taken in saves its title too.
    EXPECT_EQ(saves, full ? 1 : 2) << k.msg;
  }
}

TEST_F(Save, WithACallbackTheWindowIsNotTakenAndAKeptExceptionKeyStays) {
  RoleRecord renamed = role("NewName", "1");
  renamed.exception_key = "role:1:OldName";
  s.roles_by_pkg = {{"", {renamed}}};
  tick("", renamed, true);
  s.has_on_saved = true;
  const auto out = cp.scan.save_scan_result(s);
  EXPECT_FALSE(out.added);
  EXPECT_EQ(c.kernel().presets->hosting_roles["MuMu-1"]["roles"][0]["exception_key"], "role:1:OldName");
}

}  // namespace
}  // namespace frontdesk::hosting
