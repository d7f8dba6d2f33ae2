#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/windows_entries.h"

namespace frontdesk::hosting {
namespace {

Json J(const char* text) { return Json::parse(text); }

WindowRecord mumu(long long hwnd = 852, std::string title = "MuMu-1") { return {hwnd, std::move(title), 960, 540, ""}; }

std::vector<std::string> keys(const std::vector<HostedEntry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(account_ckey(e.entry));
  return out;
}
std::vector<std::string> labels(const std::vector<HostedEntry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.entry.label);
  return out;
}

TEST(SavedChoice, ReadersTakeMissingAsEmptyAndFilterApps) {
  EXPECT_TRUE(saved_apps(Json::object(), "MuMu-1").empty());
  EXPECT_TRUE(saved_roles(Json::object(), "MuMu-1").empty());
  EXPECT_TRUE(saved_roles_for_app(Json::object(), "MuMu-1", "com.a", true).empty());
  const Json apps = J(R"({"MuMu-1":{"apps":[{"package":"com.a","label":"A","selected":true},
      {"package":"com.b","label":"B","selected":false},{"package":"","label":"C","selected":true}]},
      "MuMu-2":"not a record"})");
  const auto got = saved_apps(apps, "MuMu-1");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (SavedApp{"com.a", "A", true}));
  EXPECT_TRUE(saved_apps(apps, "MuMu-2").empty());
  EXPECT_EQ(saved_app_list(apps, "MuMu-1").size(), 2u);
}

// A package or label stored as no text is read by its truth first: a false
// one is none (the app is dropped, or shown by its package); any other is
// its Python text, in the slot's key and its label.
TEST(SavedChoice, ANonTextPackageOrLabelIsReadByItsTruthThenAsPythonText) {
  struct Case {
    const char* package;
    const char* label;
    const char* key;  // empty: the app is dropped
    const char* shown;
  };
  const Case cases[] = {
      {"5", "\"A\"", "852@5", "A"},
      {"true", "\"A\"", "852@True", "A"},
      {"[\"p\"]", "\"A\"", "852@['p']", "A"},
      {"1.0", "\"A\"", "852@1.0", "A"},
      {"0", "\"A\"", "", ""},
      {"false", "\"A\"", "", ""},
      {"[]", "\"A\"", "", ""},
      {"{}", "\"A\"", "", ""},
      {"null", "\"A\"", "", ""},
      {"\"com.x\"", "0", "852@com.x", "com.x"},
      {"\"com.x\"", "false", "852@com.x", "com.x"},
      {"\"com.x\"", "null", "852@com.x", "com.x"},
      {"\"com.x\"", "[]", "852@com.x", "com.x"},
      {"\"com.x\"", "7", "852@com.x", "7"},
      {"\"com.x\"", "true", "852@com.x", "True"},
      {"\"com.x\"", "{\"n\": null}", "852@com.x", "{'n': None}"},
  };
  for (const auto& c : cases) {
    const Json apps = J((std::string(R"({"MuMu-1":{"apps":[{"package":"com.a","label":"Global","selected":true},
        {"package":)") + c.package +
                         R"(,"label":)" + c.label + R"(,"selected":true}]}})")
                            .c_str());
    const auto es = expand_roles(mumu(), apps, Json::object());
    if (!*c.key) {
      EXPECT_EQ(keys(es), std::vector<std::string>{"852"}) << c.package;
      EXPECT_EQ(saved_apps(apps, "MuMu-1").size(), 1u) << c.package;
      continue;
    }
    ASSERT_EQ(es.size(), 2u) << c.package << c.label;
    EXPECT_EQ(account_ckey(es[1].entry), c.key) << c.package << c.label;
    EXPECT_EQ(es[1].entry.label, std::string("MuMu-1 · 852 · ") + c.shown) << c.package << c.label;
  }
}

TEST(SavedChoice, RolesForAppFallBackOnlyWhenAsked) {
  const Json roles = J(R"({"W":{"roles":[{"name":"Win","kingdom":"1"}]},
      "W@com.a":{"roles":[{"name":"App","kingdom":"1"},{"name":"App","kingdom":"1"}]},
      "W@com.e":{"roles":[]}})");
  struct Case {
    const char* package;
    bool fallback;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{{"com.a", true, {"App"}},  // deduped: two cards, one role
                                         {"com.e", true, {"Win"}},
                                         {"com.e", false, {}},
                                         {"", false, {"Win"}}}) {
    std::vector<std::string> names;
    for (const auto& r : saved_roles_for_app(roles, "W", c.package, c.fallback)) names.push_back(*r.name);
    EXPECT_EQ(names, c.names) << c.package << c.fallback;
  }
  EXPECT_EQ(saved_roles(roles, "W@com.a").size(), 2u);  // the stored list keeps both
  EXPECT_TRUE(saved_roles(J(R"({"W@com.a":{"roles":[{"name":"x"}]}})"), "W").empty());
}

TEST(RoleText, PiecesInOrder) {
  RoleRecord r;
  r.name = "Ann";
  r.kingdom = "4010";
  r.power = "168,163,350";
  r.current = true;
  EXPECT_EQ(role_text(r), "王国4010 · Ann · 168,163,350 (当前)");
  r.power = "";
  r.current = false;
  EXPECT_EQ(role_text(r), "王国4010 · Ann");
  // A kingdom or name stored as another kind shows as its text; one never
  // read shows nothing.
  struct Case {
    const char* stored;
    const char* want;
  };
  const Case cases[] = {
      {R"({"name": "Ann", "kingdom": 0})", "王国0 · Ann"},
      {R"({"name": 0, "kingdom": false})", "王国False · 0"},
      {R"({"name": "Ann", "kingdom": 812})", "王国812 · Ann"},
      {R"({"name": "Ann", "kingdom": true})", "王国True · Ann"},
      {R"({"name": "Ann", "kingdom": null})", "王国 · Ann"},
      {R"({"name": "Ann"})", "王国 · Ann"},
      {R"({"name": "Ann", "kingdom": ""})", "王国 · Ann"},
      {R"({"name": "Ann", "kingdom": "1", "power": 0})", "王国1 · Ann · 0"},
      {R"({"name": "Ann", "kingdom": "1", "power": null})", "王国1 · Ann"},
  };
  for (const auto& c : cases) EXPECT_EQ(role_text(autopilot::role_from_json(J(c.stored))), c.want) << c.stored;
}

TEST(ExpandRoles, WholeWindowWithoutSavedChoice) {
  const auto es = expand_roles(mumu(), Json::object(), Json::object());
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].entry.label, "MuMu-1 · 852");
  EXPECT_EQ(account_ckey(es[0].entry), "852");
  EXPECT_FALSE(account_multi(es[0].entry));
  // Saved roles of which none is ticked: the same single entry.
  const auto none = expand_roles(mumu(), Json::object(), J(R"({"MuMu-1":{"roles":[{"name":"A","selected":false}]}})"));
  EXPECT_EQ(labels(none), std::vector<std::string>{"MuMu-1 · 852"});
}

TEST(ExpandRoles, OneAppKeepsKeysWithoutPackage) {
  const Json apps = J(R"({"MuMu-1":{"apps":[{"package":"com.gof.global","label":"Global","selected":true}]}})");
  const Json roles = J(R"({"MuMu-1@com.gof.global":{"roles":[{"name":"[AbC] An n","kingdom":"4010","selected":true,
      "account":12345}]}})");
  const auto es = expand_roles(mumu(), apps, roles);
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].entry.package, "com.gof.global");
  EXPECT_TRUE(es[0].entry.app_slot.empty());
  EXPECT_EQ(account_ckey(es[0].entry), "852#4010:Ann");
  EXPECT_EQ(es[0].entry.label, "MuMu-1 · 852 · [AbC] An n");
  EXPECT_EQ(es[0].game_account_id, "12345");
  EXPECT_EQ(es[0].role->exception_key, "role:4010:Ann");
}

TEST(ExpandRoles, TwoAppsRotateInSavedOrder) {
  const Json apps = J(R"({"MuMu-1":{"apps":[{"package":"com.a","label":"Global","selected":true},
      {"package":"com.b","label":"","selected":true}]}})");
  const Json roles = J(R"({"MuMu-1@com.a":{"roles":[{"name":"Ann","kingdom":"4010","selected":true},
      {"name":"Bob","kingdom":"4010","selected":true,"exception_key":"role:1:Old"}]},
      "MuMu-1":{"roles":[{"name":"Ignored","kingdom":"1","selected":true}]}})");
  const auto es = expand_roles(mumu(), apps, roles);
  EXPECT_EQ(keys(es), (std::vector<std::string>{"852@com.a#4010:Ann", "852@com.a#4010:Bob", "852@com.b"}));
  EXPECT_EQ(labels(es), (std::vector<std::string>{"MuMu-1 · 852 · Global · Ann", "MuMu-1 · 852 · Global · Bob",
                                                  "MuMu-1 · 852 · com.b"}));
  EXPECT_EQ(es[1].role->exception_key, "role:1:Old");
  EXPECT_EQ(es[2].entry.app_slot, "com.b");
}

// A role saved without a kingdom, or with a null one, is keyed "None" in the
// kingdom's place; an empty kingdom leaves the place empty; one of another
// kind is keyed by the text Python prints of it.
TEST(ExpandRoles, AMissingKingdomIsKeyedNoneAndAnEmptyOneByNothing) {
  const Json roles = J(R"({"MuMu-1":{"roles":[{"name":"Ann","selected":true},{"name":"Bob","kingdom":null,
      "selected":true},{"name":"Cy","kingdom":"","selected":true},{"name":"Di","kingdom":0,"selected":true},
      {"name":"Ed","kingdom":false,"selected":true},{"name":"Fa","kingdom":4010,"selected":true}]}})");
  EXPECT_EQ(
      keys(expand_roles(mumu(), Json::object(), roles)),
      (std::vector<std::string>{"852#None:Ann", "852#None:Bob", "852#:Cy", "852#0:Di", "852#False:Ed", "852#4010:Fa"}));
}

// Two ticked roles of one name in different kingdoms must not share a label.
TEST(ExpandRoles, LabelsStayUniqueForANameHeldInTwoKingdoms) {
  const Json roles = J(R"({"MuMu-1":{"roles":[{"name":"Ann","kingdom":"4010","selected":true},
      {"name":"Ann","kingdom":"4020","selected":true},{"name":"Bob","kingdom":"4010","selected":true}]}})");
  const auto es = expand_roles(mumu(), Json::object(), roles);
  EXPECT_EQ(labels(es), (std::vector<std::string>{"MuMu-1 · 852 · Ann · 王国4010", "MuMu-1 · 852 · Ann · 王国4020",
                                                  "MuMu-1 · 852 · Bob"}));
  EXPECT_EQ(keys(es), (std::vector<std::string>{"852#4010:Ann", "852#4020:Ann", "852#4010:Bob"}));
}

// Two apps of one label (store variants of one game) must not share a label
// either: their package tells them apart; apps of other labels keep theirs.
TEST(ExpandRoles, TwoAppsOfOneLabelAreToldApartByTheirPackage) {
  const Json apps = J(R"({"MuMu-1":{"apps":[{"package":"com.a","label":"无尽冬日","selected":true},
      {"package":"com.b","label":"无尽冬日","selected":true},{"package":"com.c","label":"国际服","selected":true}]}})");
  EXPECT_EQ(labels(expand_roles(mumu(), apps, Json::object())),
            (std::vector<std::string>{"MuMu-1 · 852 · 无尽冬日 · com.a", "MuMu-1 · 852 · 无尽冬日 · com.b",
                                      "MuMu-1 · 852 · 国际服"}));
}

TEST(ExpandRoles, RoleEntriesNeverTakeTheWindowsAccountId) {
  WindowRecord w = mumu();
  w.game_account_id = "999";
  EXPECT_EQ(expand_roles(w, Json::object(), Json::object())[0].game_account_id, "999");
  const auto es = expand_roles(w, Json::object(), J(R"({"MuMu-1":{"roles":[{"name":"Ann","selected":true}]}})"));
  EXPECT_EQ(es[0].game_account_id, "");
  // An entry handed back keeps its window fields only.
  EXPECT_EQ(window_of(es[0]), (WindowRecord{852, "MuMu-1", 0, 0, ""}));
}

// A package listed twice in a hand-edited file would give two slots one key:
// its first record alone makes the slot, and the window still counts as one
// of several apps (slot keys, labels and the app's own role list).
TEST(ExpandRoles, ARepeatedPackageMakesOneSlot) {
  const Json roles = J(R"({"MuMu-1@com.a":{"roles":[{"name":"Ann","kingdom":"1","selected":true}]},
      "MuMu-1":{"roles":[{"name":"Window","kingdom":"1","selected":true}]}})");
  struct Case {
    const char* apps;
    std::vector<std::string> keys, labels;
  };
  const Case cases[] = {
      {R"([{"package":"com.a","selected":true},{"package":"com.b","selected":true},
          {"package":"com.a","label":"again","selected":true}])",
       {"852@com.a#1:Ann", "852@com.b"},
       {"MuMu-1 · 852 · com.a · Ann", "MuMu-1 · 852 · com.b"}},
      {R"([{"package":"com.a","label":"Global","selected":true},{"package":"com.a","label":"again","selected":true}])",
       {"852@com.a#1:Ann"},
       {"MuMu-1 · 852 · Global · Ann"}},
      // One record of it unticked: a window of one app.
      {R"([{"package":"com.a","selected":true},{"package":"com.a","selected":false}])",
       {"852#1:Window"},
       {"MuMu-1 · 852 · Window"}},
  };
  for (const auto& k : cases) {
    const Json apps = Json{{"MuMu-1", Json{{"apps", J(k.apps)}}}};
    const auto es = expand_roles(mumu(), apps, roles);
    EXPECT_EQ(keys(es), k.keys) << k.apps;
    EXPECT_EQ(labels(es), k.labels) << k.apps;
  }
}

TEST(ScanSummary, CountsTickedRolesPerApp) {
  const Json two = J(R"({"W":{"apps":[{"package":"a","selected":true},{"package":"b","selected":true}]}})");
  const Json roles = J(R"({"W@a":{"roles":[{"name":"1","kingdom":"1","selected":true},{"name":"2","kingdom":"1",
      "selected":true},{"name":"3","kingdom":"1","selected":true}]},"W@b":{"roles":[{"name":"4","kingdom":"1",
      "selected":true},{"name":"5","kingdom":"1","selected":true}]}})");
  EXPECT_EQ(window_scan_summary(two, roles, "W"), "2 个 App · 5 个账号");
  EXPECT_EQ(window_scan_summary(two, Json::object(), "W"), "2 个 App（未扫账号）");
  const Json one = J(R"({"W":{"apps":[{"package":"a","selected":true}]}})");
  EXPECT_EQ(window_scan_summary(one, J(R"({"W":{"roles":[{"name":"x","selected":true}]}})"), "W"),
            "1 个 App · 1 个账号");
  EXPECT_EQ(window_scan_summary(Json::object(), J(R"({"W":{"roles":[{"name":"a","kingdom":"1","selected":true},
      {"name":"b","kingdom":"1","selected":true},{"name":"c","kingdom":"1","selected":true},{"name":"d","kingdom":"1",
      "selected":true},{"name":"e","selected":false}]}})"),
                                "W"),
            "4 个账号");
  EXPECT_EQ(window_scan_summary(Json::object(), J(R"({"W":{"roles":[{"name":"e","selected":false}]}})"), "W"),
            "未扫描账号");
}

TEST(AppLabel, RulesInOrder) {
  const Json apps = J(R"({"W":{"apps":[{"package":"com.a","label":"Global","selected":true},
      {"package":"com.b","label":"","selected":true}]}})");
  auto entry = [](std::string slot, std::string pkg) {
    AccountEntry a;
    a.title = "W";
    a.app_slot = std::move(slot);
    a.package = std::move(pkg);
    return a;
  };
  EXPECT_EQ(hosting_app_label(entry("国际服", "com.a"), apps), "国际服");
  EXPECT_EQ(hosting_app_label(entry("", ""), apps), "当前游戏 App");
  EXPECT_EQ(hosting_app_label(entry("", "com.a"), apps), "Global");
  EXPECT_EQ(hosting_app_label(entry("", "com.b"), apps), "com.b");
  EXPECT_EQ(hosting_app_label(entry("", "com.c"), apps), "com.c");
}

TEST(TaskExceptions, ModesListsAndStore) {
  EXPECT_EQ(task_key_for_mode(autopilot::Mode::claim), "explore");
  EXPECT_EQ(task_key_for_mode(autopilot::Mode::bear_prep), "bear");
  EXPECT_EQ(task_key_for_mode(autopilot::Mode::all), "all");
  EXPECT_EQ(task_key_for_mode(autopilot::Mode::intel), "intel");
  EXPECT_EQ(exception_list({"intel", "daily", "nonsense"}), (std::vector<std::string>{"daily", "intel"}));
  const Json store = J(R"({"role:1:a":["intel","x",3],"bad":"intel"})");
  EXPECT_EQ(skipped_tasks(store, "role:1:a"), (std::set<std::string>{"intel", "x"}));
  EXPECT_TRUE(skipped_tasks(store, "").empty());
  EXPECT_TRUE(skipped_tasks(store, "bad").empty());
}

}  // namespace
}  // namespace frontdesk::hosting
