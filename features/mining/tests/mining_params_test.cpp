#include "mining/mining_params.h"

#include <set>

#include <gtest/gtest.h>

namespace mining {
namespace {

TEST(MiningParams, DefaultsHoldEveryKeyThePageReads) {
  const Json d = DEFAULTS();
  for (const char* key : {"resources", "level", "empty_policy", "fallback_levels", "interval", "boost", "buy_boost",
                          "musk", "alliance_mine", "target_queues"})
    EXPECT_TRUE(d.contains(key)) << key;
  EXPECT_EQ(params_to_json(params_from_json(d)), d);
  EXPECT_TRUE(d["interval"].is_number_float());
}

TEST(MiningParams, StoredValuesAreCheckedOneByOne) {
  struct Case {
    const char* what;
    Json stored;
    MiningParams want;
  };
  MiningParams base = params_from_json(DEFAULTS());
  auto with = [&](auto change) {
    MiningParams p = base;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"not an object", Json::array({1}), base},
      {"level clamped", Json{{"level", 99}}, with([](MiningParams& p) { p.level = MAX_LEVEL; })},
      {"level not whole", Json{{"level", 6.5}}, base},
      {"interval clamped", Json{{"interval", 1}}, with([](MiningParams& p) { p.interval = 5; })},
      {"unknown and repeated resources", Json{{"resources", Json::array({"铁", "金", "肉", "铁", 3})}},
       with([](MiningParams& p) {
         p.resources = {"肉", "铁"};
       })},
      {"unknown boost", Json{{"boost", "永久"}}, base},
      {"fallback levels filtered", Json{{"fallback_levels", Json::array({7, 0, "x", 7, 99})}},
       with([](MiningParams& p) {
         p.fallback_levels = {7, 7};
       })},
      {"queues clamped", Json{{"target_queues", -3}}, with([](MiningParams& p) { p.target_queues = 0; })},
      {"huge unsigned", Json{{"target_queues", 18446744073709551615ULL}},
       with([](MiningParams& p) { p.target_queues = MAX_TARGET_QUEUES; })},
      {"wrong types", Json{{"buy_boost", "yes"}, {"musk", 1}, {"alliance_mine", nullptr}}, base},
      // True and false are the whole numbers 1 and 0, as the settings form shows them.
      {"level true", Json{{"level", true}}, with([](MiningParams& p) { p.level = 1; })},
      {"queues true", Json{{"target_queues", true}}, with([](MiningParams& p) { p.target_queues = 1; })},
      {"queues false", Json{{"target_queues", false}, {"level", false}}, with([](MiningParams& p) {
         p.target_queues = 0;
         p.level = 1;
       })},
      {"fallback true", Json{{"fallback_levels", Json::array({true, false, 2})}}, with([](MiningParams& p) {
         p.fallback_levels = {1, 2};
       })},
      {"interval true", Json{{"interval", true}}, with([](MiningParams& p) { p.interval = 5; })},
      // Past 64 bits a whole number is held as a real, and is still one.
      {"level past 64 bits", Json{{"level", Json::parse("18446744073709551616")}},
       with([](MiningParams& p) { p.level = MAX_LEVEL; })},
      {"level below 64 bits", Json{{"level", Json::parse("-18446744073709551616")}},
       with([](MiningParams& p) { p.level = 1; })},
  };
  for (const Case& c : cases) EXPECT_EQ(params_from_json(c.stored), c.want) << c.what;
}

TEST(MiningParams, SettingsRecordKeepsParamsAndObjectProfiles) {
  const Json stored = Json::parse(R"({"level": 5, "old_key": 1, "profiles": {"A": {"level": 4}, "B": 3}})");
  SettingsRecord r = settings_from_json(stored);
  EXPECT_EQ(r.params["level"], 5);
  EXPECT_TRUE(r.profiles.contains("A"));
  EXPECT_FALSE(r.profiles.contains("B"));
  const Json out = settings_to_json(r.params, r.profiles);
  EXPECT_FALSE(out.contains("old_key"));
  EXPECT_EQ(out.back(), r.profiles);
  EXPECT_TRUE(settings_from_json(Json("x")).profiles.empty());
}

TEST(MiningParams, ProfileKeys) {
  const std::vector<std::pair<std::string, long long>> windows = {{"MuMu-1", 11}, {"MuMu-1", 12}, {"LD", 13}};
  EXPECT_EQ(window_profile_key("MuMu-1", 11, windows), "MuMu-1 · 11");
  EXPECT_EQ(window_profile_key("LD", 13, windows), "LD");
  // A window not listed with its title's twin still carries the handle.
  EXPECT_EQ(window_profile_key("LD", 14, windows), "LD · 14");
  rota_engine::AccountEntry a{"", "MuMu-1", 11, "小王", "", ""};
  rota_engine::AccountEntry b{"", "MuMu-1", 11, "", "slot2", ""};
  rota_engine::AccountEntry digits{"", "MuMu-1", 11, "11", "", ""};
  EXPECT_EQ(role_profile_key(a), " MuMu-1#小王");
  EXPECT_EQ(role_profile_key(a), role_profile_key(a));
  EXPECT_NE(role_profile_key(a), role_profile_key(b));
  EXPECT_NE(role_profile_key(digits), window_profile_key("MuMu-1", 11, windows));
  EXPECT_NE(role_profile_key(digits), handle_key("MuMu-1", 11));
}

TEST(MiningParams, NoRoleKeyIsAWindowsKeyOrAnotherAccountsKey) {
  using E = rota_engine::AccountEntry;
  // Each pair: accounts of two windows whose titles and names run into each other.
  const struct {
    E account;
    const char* window_title;  // a window whose plain key the earlier form gave this account
  } cases[] = {
      {E{"", "MuMu-1", 11, "小王", "", ""}, "MuMu-1#小王"},
      {E{"", "MuMu-1", 11, "", "国服", "com.gof.china"}, "MuMu-1@com.gof.china"},
      {E{"", "MuMu-1", 11, "甲", "国服", "com.gof.china"}, "MuMu-1@com.gof.china#甲"},
      {E{"", "MuMu-1", 11, "", "5", ""}, "MuMu-1@5"},
  };
  for (const auto& c : cases) {
    const std::string key = role_profile_key(c.account);
    const std::vector<std::pair<std::string, long long>> windows = {{c.account.title, 11}, {c.window_title, 12}};
    EXPECT_NE(key, window_profile_key(c.window_title, 12, windows)) << c.window_title;
    EXPECT_NE(key, handle_key(c.window_title, 12)) << c.window_title;
    EXPECT_EQ(earlier_role_profile_keys(c.account).front(), c.window_title) << "the form an earlier version stored";
  }
  const std::vector<E> accounts = {
      E{"", "A", 1, "b#c", "", ""}, E{"", "A#b", 2, "c", "", ""},   // the earlier form gave both "A#b#c"
      E{"", "A", 1, "", "p#q", ""}, E{"", "A@p", 3, "q", "", ""},   // and both "A@p#q"
      E{"", "A", 1, "x\\", "", ""}, E{"", "A", 1, "x\\#", "", ""},  // a backslash is a character too
      E{"", "A@b", 4, "", "c", ""}, E{"", "A", 1, "", "b@c", ""},
  };
  std::set<std::string> keys;
  for (const auto& e : accounts) EXPECT_TRUE(keys.insert(role_profile_key(e)).second) << role_profile_key(e);
  EXPECT_EQ(role_profile_key(accounts[0]), " A#b\\#c");
}

TEST(MiningParams, EveryAccountOfAWindowHasAKeyOfItsOwn) {
  using E = rota_engine::AccountEntry;
  const std::vector<E> accounts = {
      E{"", "MuMu-1", 11, "角色5", "", ""},                     // a role named like a marked number
      E{"", "MuMu-1", 11, "", "5", ""},                         // an app labelled 5
      E{"", "MuMu-1", 11, "1:甲", "国际服", "com.gof.global"},  // one role name in two apps
      E{"", "MuMu-1", 11, "1:甲", "国服", "com.gof.china"},
      E{"", "MuMu-1", 11, "", "国际服", "com.gof.global"},  // an app without roles
      E{"", "MuMu-1", 11, "1:甲", "", ""},
  };
  std::set<std::string> keys;
  for (const auto& e : accounts) {
    const std::string key = role_profile_key(e);
    EXPECT_TRUE(keys.insert(key).second) << key;
    EXPECT_NE(key, "MuMu-1");
    EXPECT_NE(key, handle_key("MuMu-1", 11));
  }
  EXPECT_EQ(role_profile_key(accounts[2]), " MuMu-1@com.gof.global#1:甲");
  EXPECT_EQ(role_profile_key(accounts[1]), " MuMu-1@5") << "an app slot without a package is named by its slot";
}

TEST(MiningParams, ProfilesStoredUnderTheEarlierRoleKeysStillApply) {
  using E = rota_engine::AccountEntry;
  const E role{"", "MuMu-1", 11, "1:甲", "", ""};
  const E slot{"", "MuMu-1", 11, "", "5", ""};
  const E twin{"", "MuMu-1", 11, "角色5", "", ""};  // shared the key "MuMu-1 · 角色5" with `slot`
  const E app{"", "MuMu-1", 11, "2:乙", "国服", "com.gof.china"};
  EXPECT_EQ(earlier_role_profile_keys(role), (std::vector<std::string>{"MuMu-1#1:甲", "MuMu-1 · 1:甲"}));
  EXPECT_EQ(earlier_role_profile_keys(slot), (std::vector<std::string>{"MuMu-1@5", "MuMu-1 · 角色5"}));
  EXPECT_EQ(earlier_role_profile_keys(app).front(), "MuMu-1@com.gof.china#2:乙");
  Json profiles = {{"MuMu-1 · 1:甲", {{"level", 4}}},
                   {"MuMu-1 · 角色5", {{"level", 6}}},
                   {"MuMu-1@com.gof.china#2:乙", {{"level", 3}}},
                   {"MuMu-1", {{"level", 2}}}};
  const std::vector<std::string> windows = {"MuMu-1"};
  ASSERT_NE(role_profile(profiles, role, windows), nullptr);
  EXPECT_EQ((*role_profile(profiles, role, windows))["level"], 4);
  ASSERT_NE(role_profile(profiles, app, windows), nullptr);
  EXPECT_EQ((*role_profile(profiles, app, windows))["level"], 3) << "the key of the version before";
  profiles["MuMu-1#1:甲"] = {{"level", 5}};
  EXPECT_EQ((*role_profile(profiles, role, windows))["level"], 5) << "the newer of two earlier keys first";
  profiles[role_profile_key(role)] = {{"level", 7}};
  EXPECT_EQ((*role_profile(profiles, role, windows))["level"], 7) << "the account's own key first";
  EXPECT_EQ(role_profile(Json::object(), role, windows), nullptr);

  EXPECT_TRUE(adopt_legacy_role_profiles(profiles, {role, slot, twin, app}, windows));
  EXPECT_EQ(profiles[role_profile_key(role)]["level"], 7) << "a profile under the new key is kept";
  EXPECT_EQ(profiles[role_profile_key(slot)]["level"], 6);
  EXPECT_EQ(profiles[role_profile_key(twin)]["level"], 6) << "both accounts of a shared key keep what they had";
  EXPECT_EQ(profiles[role_profile_key(app)]["level"], 3);
  for (const char* old : {"MuMu-1 · 1:甲", "MuMu-1#1:甲", "MuMu-1 · 角色5", "MuMu-1@com.gof.china#2:乙"})
    EXPECT_FALSE(profiles.contains(old)) << old;
  EXPECT_EQ(profiles["MuMu-1"]["level"], 2) << "the window's own profile is no role's";
  EXPECT_FALSE(adopt_legacy_role_profiles(profiles, {role, slot, twin, app}, windows));
}

TEST(MiningParams, AnEarlierRoleKeyThatIsAListedWindowsKeyStaysThatWindowsProfile) {
  using E = rota_engine::AccountEntry;
  const E role{"", "MuMu-1", 11, "小王", "", ""};
  // Each earlier form of the role's key is also the plain key of a window titled so.
  for (const std::string& old : earlier_role_profile_keys(role)) {
    const struct {
      std::vector<std::string> windows;
      bool the_windows;  // the profile under `old` is the listed window's, not the role's
    } cases[] = {
        {{"MuMu-1", old}, true},
        {{old, "MuMu-1"}, true},
        {{"MuMu-1"}, false},
        {{"MuMu-1", handle_key(old, 12), handle_key(old, 13)}, false},  // two windows so titled have other keys
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(old + (c.the_windows ? " listed" : " not listed"));
      Json profiles = {{old, {{"level", 4}}}};
      const Json* own = role_profile(profiles, role, c.windows);
      EXPECT_EQ(own != nullptr, !c.the_windows);
      EXPECT_EQ(adopt_legacy_role_profiles(profiles, {role}, c.windows), !c.the_windows);
      EXPECT_EQ(profiles.contains(role_profile_key(role)), !c.the_windows);
      EXPECT_EQ(profiles.contains(old), c.the_windows) << "the window keeps its own";
      if (c.the_windows) {
        EXPECT_EQ(profiles[old]["level"], 4);
        EXPECT_EQ(role_profile(profiles, role, c.windows), nullptr) << "after the take-over too";
      } else {
        EXPECT_EQ(profiles[role_profile_key(role)]["level"], 4);
      }
      EXPECT_FALSE(adopt_legacy_role_profiles(profiles, {role}, c.windows)) << "nothing more to take";
    }
  }
  // Under its own key the role keeps its profile beside a window's of its earlier key.
  Json profiles = {{"MuMu-1#小王", {{"level", 4}}}, {role_profile_key(role), {{"level", 6}}}};
  EXPECT_EQ((*role_profile(profiles, role, {"MuMu-1", "MuMu-1#小王"}))["level"], 6);
  // An earlier key that is a window's is passed over for the next earlier one.
  profiles = {{"MuMu-1#小王", {{"level", 4}}}, {"MuMu-1 · 小王", {{"level", 5}}}};
  EXPECT_EQ((*role_profile(profiles, role, {"MuMu-1", "MuMu-1#小王"}))["level"], 5);
  EXPECT_TRUE(adopt_legacy_role_profiles(profiles, {role}, {"MuMu-1", "MuMu-1#小王"}));
  EXPECT_EQ(profiles, (Json{{"MuMu-1#小王", {{"level", 4}}}, {role_profile_key(role), {{"level", 5}}}}));
}

}  // namespace
}  // namespace mining
