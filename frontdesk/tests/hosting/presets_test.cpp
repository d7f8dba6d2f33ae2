#include "hosting/presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/hosting_tables.h"

namespace frontdesk::hosting {
namespace {

Json parse(const char* text) { return Json::parse(text); }

std::vector<std::string> field(const Json& list, const char* key) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p[key].get<std::string>());
  return out;
}

TEST(PresetModel, AnEmptyOrMissingListGivesOneDefaultPreset) {
  for (const Json& raw : {Json(), Json::array(), Json::object(), Json("x")}) {
    Json list = normalize_preset_list(raw, false, 3);
    ASSERT_EQ(list.size(), 1u) << raw.dump();
    const Json& p = list[0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "name", "switches", "academy_exchange", "call_troop", "train_troops",
                                        "intel_auto_claim", "autojoin_queues", "shopbuy_config"}));
    EXPECT_EQ(p["id"], "default");
    EXPECT_EQ(p["name"], "默认配置");
    int on = 0;
    for (const auto& row : SWITCHES) on += p["switches"][std::string(row.key)].get<bool>();
    EXPECT_EQ(on, 4);
    EXPECT_TRUE(p["switches"]["donate"] && p["switches"]["cave"] && p["switches"]["call"] && p["switches"]["shop"]);
    EXPECT_EQ(p["train_troops"], parse(R"(["盾兵","射手","矛兵"])"));
    EXPECT_EQ(p["intel_auto_claim"], false);
    EXPECT_EQ(p["autojoin_queues"], 3);
    EXPECT_EQ(p["shopbuy_config"], default_shopbuy_config());
  }
}

TEST(PresetModel, ElementsThatAreNotMapsTakeTheirPositionsDefaults) {
  Json list = normalize_preset_list(parse("[1, null, \"x\"]"));
  EXPECT_EQ(field(list, "id"), (std::vector<std::string>{"default", "preset_2", "preset_3"}));
  EXPECT_EQ(field(list, "name"), (std::vector<std::string>{"默认配置", "方案2", "方案3"}));
}

TEST(PresetModel, RepeatedIdsAndNamesAreMadeUnique) {
  struct Case {
    const char* raw;
    std::vector<std::string> ids;
    std::vector<std::string> names;
  };
  const std::string name20 = "一二三四五六七八九十一二三四五六七八九十";
  const std::string name17 = "一二三四五六七八九十一二三四五六七";
  const Case cases[] = {
      {R"([{"id":"a","name":"p"},{"id":"a","name":"q"},{"id":"a","name":"r"}])", {"a", "a_2", "a_3"}, {"p", "q", "r"}},
      {R"([{"id":"a","name":"p"},{"id":"a_3","name":"q"},{"id":"a","name":"r"}])",
       {"a", "a_3", "a_4"},
       {"p", "q", "r"}},
      {R"([{"name":"x"},{"name":"x"}])", {"default", "preset_2"}, {"x", "x(2)"}},
      {R"([{},{"name":"默认配置"},{"name":"默认配置"}])",
       {"default", "preset_2", "preset_3"},
       {"默认配置", "默认配置(2)", "默认配置(3)"}},
  };
  for (const auto& c : cases) {
    Json list = normalize_preset_list(Json::parse(c.raw));
    EXPECT_EQ(field(list, "id"), c.ids) << c.raw;
    EXPECT_EQ(field(list, "name"), c.names) << c.raw;
  }
  // A suffix taken by an earlier name is skipped, as is an id's.
  Json gaps = normalize_preset_list(Json::parse(R"j([{"id":"a","name":"x"},{"id":"a","name":"x(3)"},)j"
                                                R"j({"id":"a_4","name":"x"},{"id":"a","name":"x"},)j"
                                                R"j({"id":"a","name":"x"}])j"));
  EXPECT_EQ(field(gaps, "id"), (std::vector<std::string>{"a", "a_2", "a_4", "a_5", "a_6"}));
  EXPECT_EQ(field(gaps, "name"), (std::vector<std::string>{"x", "x(3)", "x(2)", "x(4)", "x(5)"}));
  // A hand-edited list of twenty thousand equal presets: every one unique,
  // each found without trying the suffixes of those before it.
  Json many = Json::array();
  for (int i = 0; i < 20000; ++i) many.push_back(Json{{"id", "a"}, {"name", "x"}});
  const Json unique = normalize_preset_list(many);
  ASSERT_EQ(unique.size(), 20000u);
  EXPECT_EQ(unique[1]["name"], "x(2)");
  EXPECT_EQ(unique[19999]["name"], "x(20000)");
  EXPECT_EQ(unique[1]["id"], "a_2");
  EXPECT_EQ(unique[19999]["id"], "a_20000");
  Json two = Json::array({Json{{"name", name20}}, Json{{"name", name20}}});
  EXPECT_EQ(field(normalize_preset_list(two), "name"), (std::vector<std::string>{name20, name17 + "(2)"}));
}

TEST(PresetModel, NamesAreTrimmedCutAndNeverBlank) {
  const std::string name25 = "一二三四五六七八九十一二三四五六七八九十甲乙丙丁戊";
  EXPECT_EQ(normalize_preset(Json{{"name", "   "}}, 2)["name"], "方案2");
  EXPECT_EQ(normalize_preset(Json{{"name", name25}})["name"], name25.substr(0, 60));
  EXPECT_EQ(normalize_preset(Json{{"name", "  甲  "}, {"id", "  b "}})["id"], "b");
  EXPECT_EQ(normalize_preset(Json{{"name", "  甲  "}})["name"], "甲");
  // The default maker cuts without trimming.
  EXPECT_EQ(make_default_preset("x", " " + name25)["name"], " " + name25.substr(0, 57));
  EXPECT_EQ(make_default_preset(Json(), "")["id"], "default");
}

TEST(PresetModel, IdsAndNamesThatAreNoTextTakeTheirTextForm) {
  struct Case {
    const char* raw;
    const char* id;
    const char* name;
  };
  const Case cases[] = {
      {R"({"id": true, "name": 5})", "True", "5"},
      {R"({"id": 2.0, "name": 1e-05})", "2.0", "1e-05"},
      {R"({"id": 1e15, "name": [1e15]})", "1000000000000000.0", "[1000000000000000.0]"},
      {R"({"id": ["a", 1], "name": {"k": null}})", "['a', 1]", "{'k': None}"},
      {R"({"id": " x ", "name": [" it's "]})", "x", "[\" it's \"]"},
  };
  for (const auto& c : cases) {
    const Json p = normalize_preset(Json::parse(c.raw), 2);
    EXPECT_EQ(p["id"], c.id) << c.raw;
    EXPECT_EQ(p["name"], c.name) << c.raw;
  }
  const Json made = make_default_preset(Json(true), Json(1.5));
  EXPECT_EQ(made["id"], "True");
  EXPECT_EQ(made["name"], "1.5");
  EXPECT_EQ(normalize_preset(Json{{"call_troop", Json::array({"射手"})}})["call_troop"], "盾兵");
}

TEST(PresetModel, TroopsAreReadFromTheirNames) {
  struct Case {
    Json call;
    std::string want;
  };
  const Case calls[] = {{"弓兵", "射手"}, {" 矛兵 ", "矛兵"}, {"骑兵", "盾兵"}, {Json(), "盾兵"}, {3, "盾兵"}};
  for (const auto& c : calls) EXPECT_EQ(normalize_preset(Json{{"call_troop", c.call}})["call_troop"], c.want);

  struct TrainCase {
    const char* raw;
    const char* want;
  };
  const TrainCase trains[] = {
      {R"(["射手","射手"])", R"(["射手","射手"])"},
      {R"(["弓兵"])", R"(["盾兵","射手","矛兵"])"},
      {R"("射手")", R"(["盾兵","射手","矛兵"])"},
      {R"(["矛兵", 3, " 盾兵"])", R"(["矛兵"])"},
  };
  for (const auto& c : trains)
    EXPECT_EQ(normalize_preset(Json{{"train_troops", Json::parse(c.raw)}})["train_troops"], Json::parse(c.want))
        << c.raw;
}

TEST(PresetModel, QueueCountsAreWholeNumbersFromOneToSix) {
  struct Case {
    Json stored;
    int want;
  };
  // A whole number past every integer is far out of range, not unreadable.
  const Case cases[] = {{0, 1},
                        {Json(), 1},
                        {"", 1},
                        {9, 6},
                        {-2, 1},
                        {2.7, 2},
                        {"3", 3},
                        {" 3 ", 3},
                        {"3.5", 4},
                        {true, 1},
                        {"99999999999999999999", 6},
                        {"-99999999999999999999", 1},
                        {Json::parse("99999999999999999999"), 6},
                        {1e30, 6},
                        {-1e30, 1},
                        {"1e30", 4}};
  // An unreadable value takes the default (4 here), itself limited to 1..6.
  for (const auto& c : cases)
    EXPECT_EQ(normalize_preset(Json{{"autojoin_queues", c.stored}}, 1, true, 4)["autojoin_queues"], c.want)
        << c.stored.dump();
  EXPECT_EQ(normalize_preset(Json{{"autojoin_queues", "abc"}}, 1, true, 9)["autojoin_queues"], 6);
  EXPECT_EQ(normalize_preset(Json::object(), 1, true, 5)["autojoin_queues"], 5);
}

TEST(PresetModel, SwitchesKeepKnownKeysWithMissingOnesDefaulted) {
  Json p = normalize_preset(parse(R"({"switches":{"donate":false,"pet":1,"nope":true,"bank":null}})"));
  Json want = Json::object();
  for (const auto& row : SWITCHES) want[std::string(row.key)] = false;
  want["pet"] = want["cave"] = want["call"] = want["shop"] = true;
  EXPECT_EQ(p["switches"], want);
}

TEST(PresetModel, FlagsUseTheTruthOfTheStoredValue) {
  EXPECT_EQ(normalize_preset(Json{{"academy_exchange", "0"}})["academy_exchange"], true);
  EXPECT_EQ(normalize_preset(Json{{"academy_exchange", 0}})["academy_exchange"], false);
  EXPECT_EQ(normalize_preset(Json::object(), 1, false)["intel_auto_claim"], false);
  EXPECT_EQ(normalize_preset(Json{{"intel_auto_claim", Json::array()}}, 1, true)["intel_auto_claim"], false);
}

TEST(ShopbuyConfig, TiersAreReadFromNumbersAndPriceTexts) {
  struct Case {
    Json tier;
    int want;
  };
  const Case cases[] = {{"200钻", 200}, {"500钻石", 500}, {" 100 ", 100}, {"免费", 0},      {"不选", 0},
                        {"", 0},        {"abc", 0},       {120, 0},       {49, 0},          {300.9, 300},
                        {true, 0},      {Json(), 0},      {"1e2", 100},   {"100.0", 100},   {"0x64", 0},
                        {"nan", 0},     {"inf", 0},       {1e300, 0},     {"钻石50钻", 50}, {Json::array(), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(normalize_shopbuy_config(Json{{"diamond_refresh_tier", c.tier}})["diamond_refresh_tier"], c.want)
        << c.tier.dump();
}

TEST(ShopbuyConfig, OnlyAMapChangesTheDefaults) {
  EXPECT_EQ(normalize_shopbuy_config(Json::array({1})), default_shopbuy_config());
  EXPECT_EQ(normalize_shopbuy_config(Json()), default_shopbuy_config());
  Json c = normalize_shopbuy_config(parse(R"({"buy_commander_exp":1,"extra":2})"));
  EXPECT_EQ(c, parse(R"({"buy_teleport":true,"buy_commander_exp":true,"diamond_refresh_tier":0})"));
  Json a = default_shopbuy_config();
  a["buy_teleport"] = false;
  EXPECT_EQ(default_shopbuy_config()["buy_teleport"], true);
}

TEST(PresetModel, NormalisingTwiceChangesNothing) {
  Json raw = parse(R"j([{"id":"a","name":"x"},{"id":"a","name":"x","switches":{"pet":true}},7,
      {"id":" a_2 ","name":"x(2)","autojoin_queues":"5","shopbuy_config":{"diamond_refresh_tier":"50钻"}}])j");
  raw.push_back(Json{{"name", "一二三四五六七八九十一二三四五六七八九 乙"}});
  Json once = normalize_preset_list(raw);
  EXPECT_EQ(once.back()["name"], "一二三四五六七八九十一二三四五六七八九");
  EXPECT_EQ(normalize_preset_list(once), once);
}

// ---- account keys -----------------------------------------------------------

AccountEntry entry(long long hwnd, std::string title = "MuMu-1", std::string role = "", std::string app_slot = "",
                   std::string package = "") {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = std::move(title);
  a.role = std::move(role);
  a.app_slot = std::move(app_slot);
  a.package = std::move(package);
  return a;
}

TEST(AccountKeys, KeysNameTheWindowTheAppAndTheRole) {
  struct Case {
    AccountEntry a;
    std::string ckey;
    bool multi;
    std::string store;
  };
  const Case cases[] = {
      {entry(5), "5", false, "MuMu-1"},
      {entry(5, "M", "123:张三"), "5#123:张三", true, "M"},
      {entry(5, "M", "", "1", "com.gof.global"), "5@com.gof.global", true, "M@com.gof.global"},
      {entry(5, "M", "9:x", "1", "com.a"), "5@com.a#9:x", true, "M@com.a"},
      {entry(5, "M", "", "1", ""), "5", true, "M"},
      {entry(5, "M", "", "", "com.a"), "5", false, "M"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account_ckey(c.a), c.ckey);
    EXPECT_EQ(account_multi(c.a), c.multi) << c.ckey;
    EXPECT_EQ(role_store_key(c.a), c.store) << c.ckey;
  }
  EXPECT_TRUE(same_app(entry(1), entry(2)));
  EXPECT_FALSE(same_app(entry(1, "", "", "", "com.gof.global"), entry(1, "", "", "", "com.gof.china")));
}

TEST(AccountKeys, AnEntryIsOfflineOnlyWhenAnotherOfItsWindowIsOnline) {
  const AccountEntry plain = entry(5);
  const AccountEntry role_a = entry(5, "M", "1:a");
  const AccountEntry role_b = entry(5, "M", "1:b");
  std::map<long long, std::string> online;
  EXPECT_FALSE(account_offline(role_a, online));
  online[5] = account_ckey(role_a);
  EXPECT_FALSE(account_offline(plain, online));
  EXPECT_FALSE(account_offline(role_a, online));
  EXPECT_TRUE(account_offline(role_b, online));
  online[5] = std::string(OTHER_ROLE);
  EXPECT_TRUE(account_offline(role_a, online));
  EXPECT_TRUE(account_offline(role_b, online));
  EXPECT_FALSE(account_offline(plain, online));
}

// ---- the store ----------------------------------------------------------------

PresetStore store_with(const char* presets) {
  PresetStore s;
  s.hosting_presets = Json::parse(presets);
  return s;
}

TEST(PresetStoreTest, InitialisingRepairsTheListTheActiveIdAndTheMap) {
  for (const char* raw : {"[]", "{}", "\"x\""}) {
    PresetStore s = store_with(raw);
    EXPECT_EQ(presets_list(&s), nullptr) << raw;
    s.hosting_account_presets = "broken";
    Json list = ensure_presets_initialized(&s);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "default");
    EXPECT_EQ(s.hosting_active_preset, "default");
    EXPECT_EQ(s.hosting_account_presets, Json::object());
  }
  EXPECT_EQ(ensure_presets_initialized(nullptr), Json::array());
  EXPECT_EQ(presets_list(nullptr), nullptr);
}

TEST(PresetStoreTest, TheDefaultsOfANewPresetComeFromTheGlobalValues) {
  struct Case {
    Json queues;
    int want;
  };
  const Case cases[] = {{0, 1}, {"abc", 1}, {Json(), 1}, {9, 6}, {3.7, 3}};
  for (const auto& c : cases) {
    PresetStore s;
    s.autojoin_queues = c.queues;
    s.intel_auto_claim = Json();
    Json list = ensure_presets_initialized(&s);
    EXPECT_EQ(list[0]["autojoin_queues"], c.want) << c.queues.dump();
    EXPECT_EQ(list[0]["intel_auto_claim"], true);
  }
}

TEST(PresetStoreTest, AnUnknownActiveIdFallsBackToTheFirstPreset) {
  PresetStore s = store_with(R"([{"id":"default"},{"id":"preset_2","name":"b"}])");
  s.hosting_active_preset = "preset_9";
  s.hosting_account_presets = Json{{"slot:M", "gone"}};
  EXPECT_EQ((*active_preset(&s))["id"], "default");
  EXPECT_EQ(s.hosting_active_preset, "preset_9");
  Json first = ensure_presets_initialized(&s);
  EXPECT_EQ(s.hosting_active_preset, "default");
  EXPECT_EQ(s.hosting_account_presets, (Json{{"slot:M", "gone"}}));
  EXPECT_EQ(ensure_presets_initialized(&s), first);
  s.hosting_active_preset = "preset_2";
  EXPECT_EQ((*active_preset(&s))["name"], "b");
}

TEST(PresetStoreTest, LookupByIdFallsBackAndLookupByNameDoesNot) {
  Json list = normalize_preset_list(parse(R"([{"id":"a","name":"x"},{"id":"b","name":"y"}])"));
  EXPECT_EQ((*preset_by_id(&list, "b"))["name"], "y");
  EXPECT_EQ((*preset_by_id(&list, "zz"))["id"], "a");
  EXPECT_EQ((*preset_by_name(&list, "y"))["id"], "b");
  EXPECT_FALSE(preset_by_name(&list, "zz"));
  const Json empty = Json::array();
  EXPECT_FALSE(preset_by_id(&empty, "a"));
  EXPECT_FALSE(preset_by_name(&empty, "x"));
  EXPECT_FALSE(preset_by_id(nullptr, "a"));
}

// ---- binding -----------------------------------------------------------------

PresetStore two_presets() {
  PresetStore s = store_with(R"([{"id":"a","name":"x"},{"id":"b","name":"y"},{"id":"c","name":"z"}])");
  ensure_presets_initialized(&s);
  return s;
}

TEST(PresetBinding, SlotKeysNameTheWindowOrTheRole) {
  const AccountEntry plain = entry(5, "MuMu-1");
  const AccountEntry app = entry(5, "MuMu-1", "", "1", "com.a");
  const AccountEntry role = entry(5, "MuMu-1", "1:x");
  EXPECT_EQ(preset_slot_key(&plain, "12345"), "slot:MuMu-1");
  EXPECT_EQ(preset_slot_key(&app, ""), "slot:MuMu-1@com.a");
  EXPECT_EQ(preset_slot_key(&role, "role:1:x"), "role:1:x");
  const AccountEntry untitled = entry(5, "");
  EXPECT_EQ(preset_slot_key(&untitled, "12345"), "");
  EXPECT_EQ(preset_slot_key(nullptr, ""), "");
}

TEST(PresetBinding, TheIdentityWinsOverTheSlotAndUnboundUsesTheFirst) {
  PresetStore s = two_presets();
  const AccountEntry plain = entry(5, "MuMu-1");
  EXPECT_EQ((*preset_for_account(&s, &plain, ""))["id"], "a");
  s.hosting_account_presets["slot:MuMu-1"] = "b";
  EXPECT_EQ((*preset_for_account(&s, &plain, ""))["id"], "b");
  s.hosting_account_presets["12345"] = "c";
  EXPECT_EQ((*preset_for_account(&s, &plain, "12345"))["id"], "c");
  s.hosting_account_presets["12345"] = "deleted";
  EXPECT_EQ((*preset_for_account(&s, &plain, "12345"))["id"], "a");
  EXPECT_EQ((*preset_for_account(&s, nullptr, ""))["id"], "a");
  const AccountEntry untitled = entry(6, "");
  s.hosting_account_presets["777"] = "c";
  EXPECT_EQ((*preset_for_account(&s, &untitled, "777"))["id"], "c");
  PresetStore none;
  EXPECT_FALSE(preset_for_account(&none, &plain, ""));
  EXPECT_FALSE(preset_for_account(nullptr, &plain, ""));
}

TEST(PresetBinding, PromotionCopiesTheSlotsBindingOnce) {
  PresetStore s = two_presets();
  const AccountEntry plain = entry(5, "MuMu-1");
  EXPECT_FALSE(promote_slot_preset(&s, &plain, "12345"));  // nothing bound to the slot
  s.hosting_account_presets["slot:MuMu-1"] = "b";
  EXPECT_FALSE(promote_slot_preset(&s, &plain, ""));
  EXPECT_TRUE(promote_slot_preset(&s, &plain, "12345"));
  EXPECT_EQ(s.hosting_account_presets, (Json{{"slot:MuMu-1", "b"}, {"12345", "b"}}));
  // After a move to another window the account keeps its preset.
  const AccountEntry moved = entry(9, "MuMu-2");
  EXPECT_EQ((*preset_for_account(&s, &moved, "12345"))["id"], "b");
  // A binding of the account itself always wins.
  s.hosting_account_presets["slot:MuMu-1"] = "c";
  EXPECT_FALSE(promote_slot_preset(&s, &plain, "12345"));
  EXPECT_EQ(s.hosting_account_presets["12345"], "b");
  const AccountEntry role = entry(5, "MuMu-1", "1:x");
  s.hosting_account_presets["role:1:x"] = "c";
  EXPECT_FALSE(promote_slot_preset(&s, &role, "role:1:x"));
  s.hosting_account_presets = Json::array();
  EXPECT_FALSE(promote_slot_preset(&s, &plain, "999"));
}

TEST(PresetBinding, AnAccountWithNeitherKeyIsNotBound) {
  PresetStore s = two_presets();
  const AccountEntry untitled = entry(5, "");
  EXPECT_FALSE(bind_account_preset(&s, &untitled, "", "b"));
  EXPECT_EQ(s.hosting_account_presets, Json::object());
  EXPECT_TRUE(bind_account_preset(&s, &untitled, "12345", "b"));
  const AccountEntry plain = entry(5, "MuMu-1");
  EXPECT_TRUE(bind_account_preset(&s, &plain, "", "c"));
  EXPECT_EQ(s.hosting_account_presets, (Json{{"12345", "b"}, {"slot:MuMu-1", "c"}}));
}

// ---- options -------------------------------------------------------------------

TEST(PresetOptionsTest, ApplyingSetsSwitchesInPlaceAndAddsMissingBuiltIns) {
  std::map<std::string, bool> switches{{"daily", false}, {"extra", true}};
  const auto* before = &switches;
  PresetOptions o;
  apply_preset(parse(R"({"switches":{"donate":false,"intel":true},"autojoin_queues":9,"train_troops":[]})"), switches,
               o);
  EXPECT_EQ(&switches, before);
  EXPECT_FALSE(switches.at("daily"));
  EXPECT_TRUE(switches.at("petskill"));
  EXPECT_TRUE(switches.at("extra"));
  EXPECT_FALSE(switches.at("donate"));
  EXPECT_TRUE(switches.at("intel"));
  EXPECT_TRUE(switches.at("cave"));
  EXPECT_FALSE(switches.at("bank"));
  EXPECT_EQ(o.autojoin_queues, 6);
  EXPECT_EQ(o.train_troops, (std::vector<std::string>{"盾兵", "射手", "矛兵"}));
  for (const char* q : {R"({"autojoin_queues":"abc"})", R"({"autojoin_queues":0})"}) {
    apply_preset(parse(q), switches, o);
    EXPECT_EQ(o.autojoin_queues, 1) << q;
  }
}

TEST(PresetOptionsTest, ApplyingNothingChangesNothing) {
  std::map<std::string, bool> switches{{"donate", false}};
  PresetOptions o;
  o.autojoin_queues = 4;
  o.call_troop = "矛兵";
  for (const Json& p : {Json(), Json::object(), Json(false)}) {
    apply_preset(p, switches, o);
    EXPECT_EQ(switches.size(), 1u);
    EXPECT_EQ(o.autojoin_queues, 4);
    EXPECT_EQ(o.call_troop, "矛兵");
  }
}

TEST(PresetOptionsTest, EffectiveOptionsAreANewRecordOfSixFields) {
  Json preset = normalize_preset(parse(R"({"train_troops":["射手"],"shopbuy_config":{"diamond_refresh_tier":50}})"));
  Json o = options_record(preset_options(preset));
  EXPECT_EQ(o, parse(R"({"academy_exchange":false,"call_troop":"盾兵","train_troops":["射手"],
                         "intel_auto_claim":true,"autojoin_queues":1,
                         "shopbuy_config":{"buy_teleport":true,"buy_commander_exp":false,"diamond_refresh_tier":50}})"));
  o["train_troops"].push_back("矛兵");
  EXPECT_EQ(preset["train_troops"], parse(R"(["射手"])"));
  EXPECT_EQ(options_record(PresetOptions{}), parse(R"({"academy_exchange":false,"call_troop":"盾兵",
      "train_troops":["盾兵","射手","矛兵"],"intel_auto_claim":true,"autojoin_queues":1,
      "shopbuy_config":{"buy_teleport":true,"buy_commander_exp":false,"diamond_refresh_tier":0}})"));
}

}  // namespace
}  // namespace frontdesk::hosting
