#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "common/paths.h"
#include "shell/settings_file.h"
#include "testing/temp_dir.h"

using namespace frontdesk::shell;

namespace {

struct Loaded {
  testkit::TempDir dir;
  SettingsFile file{dir / "settings.json"};
  SettingsValues values = SettingsValues::defaults(hosting_preset_rules());
  LoadReport report;
  explicit Loaded(const std::string& text) {
    dir.write("settings.json", text);
    report = file.load(values);
  }
};

std::vector<std::string> keys_of(const Json& doc) {
  std::vector<std::string> out;
  for (const auto& [k, v] : doc.items()) out.push_back(k);
  return out;
}

TEST(SettingsLoad, MissingFileKeepsEveryDefault) {
  testkit::TempDir dir;
  SettingsFile file(dir / "settings.json");
  SettingsValues v = SettingsValues::defaults(file.rules());
  EXPECT_EQ(file.load(v).outcome, LoadOutcome::missing);
  EXPECT_EQ(v.vars, (std::array<std::string, 5>{"0.7", "1.0", "1.0", "0", "0"}));
  EXPECT_EQ(v.hosting_recover_minutes, 30);
  EXPECT_EQ(v.autojoin_queues, 1);
  EXPECT_TRUE(v.intel_auto_claim);
  ASSERT_EQ(v.hosting_presets.size(), 1u);
  EXPECT_EQ(v.hosting_presets[0]["id"], "default");
  EXPECT_EQ(v.hosting_active_preset, "default");
  EXPECT_FALSE(v.pet_settings || v.beast_settings || v.mining_settings);
}

TEST(SettingsLoad, UnreadableFileIsSetAsideNotOverwritten) {
  for (const std::string text : {"{\"conf_var\": ", "", "[1, 2]", "\"text\"", "{\"a\": \"\xff\xfe\"}"}) {
    Loaded l(text);
    EXPECT_EQ(l.report.outcome, LoadOutcome::set_aside) << text;
    ASSERT_FALSE(l.report.set_aside_as.empty()) << text;
    EXPECT_EQ(testkit::read_file(l.report.set_aside_as), text);
    EXPECT_NE(l.report.set_aside_as.filename().string().find("settings.json.bad-"), std::string::npos);
    // It says where the kept file is, whole, so the user can find it.
    EXPECT_NE(l.report.message.find(common::path_utf8(l.report.set_aside_as)), std::string::npos) << l.report.message;
    EXPECT_EQ(l.values.vars[0], "0.7");
    // The next save writes a fresh file beside the kept one.
    EXPECT_TRUE(l.file.save(l.values).ok);
    EXPECT_EQ(testkit::read_file(l.report.set_aside_as), text);
  }
}

TEST(SettingsLoad, WholeNumberRule) {
  struct Case {
    const char* json;
    long long minutes;
  };
  const Case cases[] = {
      {"0", 30},
      {"3", 5},
      {"500", 120},
      {"12.9", 12},
      {"\"45\"", 45},
      {"\" 45 \"", 45},
      {"\"ab\"", 30},
      {"null", 30},
      {"true", 5},
      {"[]", 30},
      {"{\"a\":1}", 30},
      {"-7", 5},
      {"1e300", 120},
      {"-1e300", 5},
      {"18446744073709551615", 120},
      {"\"99999999999999999999999\"", 120},
      {"\"-99999999999999999999999\"", 5},
      {"\"1e300\"", 30},
  };
  for (const auto& c : cases) {
    Loaded l(std::string("{\"hosting_recover_minutes\": ") + c.json + "}");
    EXPECT_EQ(l.values.hosting_recover_minutes, c.minutes) << c.json;
  }
  const std::pair<const char*, long long> queues[] = {{"0", 1}, {"9", 6}, {"\"3\"", 3}, {"[]", 1}, {"{\"a\":1}", 1}};
  for (const auto& [json, want] : queues) {
    Loaded l(std::string("{\"autojoin_queues\": ") + json + "}");
    EXPECT_EQ(l.values.autojoin_queues, want) << json;
  }
}

TEST(SettingsLoad, KeysAreCleanedOneByOne) {
  Loaded l(R"({
    "conf_var": 0.8, "offset_y_var": "3",
    "pet_calib": {"dx": 0.1, "sx": 1.2},
    "pet_hotkey": "  F8 ", "pet_settings": [1],
    "intel_auto_claim": null,
    "hosting_windows": ["MuMu-1 ", "", 5, "  "],
    "hosting_task_exceptions": {"a": ["x", 1, "y"], "b": "x"},
    "hosting_account_presets": {"k1": "p", "k2": "", "k3": 4},
    "hosting_donate_tech": {"a": {"t": 1}, "b": 2},
    "ignored_update_version": " 2.5.0 ",
    "hosting_presets": [{"id": "p", "name": "P"}],
    "hosting_active_preset": "gone"
  })");
  const SettingsValues& v = l.values;
  EXPECT_EQ(v.vars[0], "0.8");
  EXPECT_EQ(v.vars[4], "3");
  // The variables the file does not name keep their starting texts.
  EXPECT_EQ(v.vars[1], "1.0");
  EXPECT_EQ(v.vars[2], "1.0");
  EXPECT_EQ(v.vars[3], "0");
  EXPECT_EQ(v.pet_calib, (Json{{"dx", 0.0}, {"dy", 0.0}, {"sx", 1.0}, {"sy", 1.0}}));
  EXPECT_EQ(v.pet_hotkey, "f8");
  EXPECT_FALSE(v.pet_settings.has_value());
  EXPECT_FALSE(v.intel_auto_claim);
  EXPECT_EQ(v.hosting_windows, Json::array({"MuMu-1"}));
  EXPECT_EQ(v.hosting_task_exceptions, (Json{{"a", {"x", "y"}}}));
  EXPECT_EQ(v.hosting_account_presets, (Json{{"k1", "p"}}));
  EXPECT_EQ(v.hosting_donate_tech, (Json{{"a", {{"t", 1}}}}));
  EXPECT_EQ(v.ignored_update_version, "2.5.0");
  EXPECT_EQ(v.hosting_active_preset, "p");
}

// Text settings hold a stored non-text as Python prints it; the two that
// drop a false value test the stored value, not its text (a preset "None"
// is not the one a null names).
TEST(SettingsLoad, NonTextValuesAreHeldAsTheirPythonText) {
  struct Case {
    const char* json;
    const char* var;
    const char* ignored;
    const char* active;
  };
  const Case cases[] = {
      {"\" 0.8 \"", " 0.8 ", "0.8", "p"},
      {"0.8", "0.8", "0.8", "p"},
      {"1.0", "1.0", "1.0", "1.0"},
      {"1e15", "1000000000000000.0", "1000000000000000.0", "p"},
      {"5", "5", "5", "p"},
      {"true", "True", "True", "True"},
      {"false", "False", "", "p"},
      {"null", "None", "", "p"},
      {"0", "0", "", "p"},
      {"0.0", "0.0", "", "p"},
      {"\"\"", "", "", "p"},
      {"[]", "[]", "", "p"},
      {"{}", "{}", "", "p"},
      {"[\" a\", 1, null]", "[' a', 1, None]", "[' a', 1, None]", "p"},
      {"[\"a\"]", "['a']", "['a']", "['a']"},
      {"{\"k\": false}", "{'k': False}", "{'k': False}", "p"},
  };
  for (const auto& c : cases) {
    const std::string v = c.json;
    Loaded l("{\"conf_var\": " + v + ", \"offset_x_var\": " + v + ", \"ignored_update_version\": " + v +
             ", \"hosting_presets\": [{\"id\": \"p\"}, {\"id\": \"True\"}, {\"id\": \"1.0\"}, "
             "{\"id\": \"['a']\"}, {\"id\": \"None\"}, {\"id\": \"0\"}], \"hosting_active_preset\": " +
             v + "}");
    EXPECT_EQ(l.values.vars[0], c.var) << v;
    EXPECT_EQ(l.values.vars[3], c.var) << v;
    EXPECT_EQ(l.values.ignored_update_version, c.ignored) << v;
    EXPECT_EQ(l.values.hosting_active_preset, c.active) << v;
  }
}

TEST(SettingsLoad, DefaultPresetTakesTheGlobalDefaults) {
  Loaded l(R"({"intel_auto_claim": false, "autojoin_queues": 3})");
  ASSERT_EQ(l.values.hosting_presets.size(), 1u);
  EXPECT_EQ(l.values.hosting_presets[0]["intel_auto_claim"], false);
  EXPECT_EQ(l.values.hosting_presets[0]["autojoin_queues"], 3);
}

TEST(SettingsLoad, CollisionGuardMigratesToAttackProtection) {
  const Json on = Json{{"enabled", true}, {"min_troops", 1000}};
  struct Case {
    const char* json;
    Json want;
  };
  const Case cases[] = {
      {R"({"mining_settings": {"profiles": {"a": {"collision_guard": true}}}})", on},
      {R"({"auto_shield": {}, "mining_settings": {"collision_guard": true}})", on},
      {R"({"auto_shield": {"enabled": false}, "mining_settings": {"collision_guard": true}})",
       Json{{"enabled", false}}},
      {R"({"mining_settings": {"profiles": {"a": {"collision_guard": false}}}})", Json::object()},
  };
  for (const auto& c : cases) {
    Loaded l(c.json);
    EXPECT_EQ(l.values.auto_shield, c.want) << c.json;
  }
}

// An older version's "window_places" is one of the keys the program does not know.
TEST(SettingsSave, KnownKeysInOrderUnknownKeysKeptInPlace) {
  Loaded l(R"({"my_note": 1, "conf_var": "0.9", "tool_extra": {"x": [1]}, "auto_bear": {"on": true}, "zz": "z",)"
           R"( "window_places": {"main": {"x": 5, "y": 6, "w": 900, "h": 600}}})");
  ASSERT_TRUE(l.file.save(l.values).ok);
  auto doc = Json::parse(testkit::read_file(l.file.path()));
  std::vector<std::string> keys = keys_of(doc);
  auto at = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
  EXPECT_EQ(keys.front(), "my_note");
  EXPECT_EQ(at("tool_extra"), at("conf_var") + 1);
  EXPECT_EQ(at("zz"), at("auto_bear") + 1);
  EXPECT_EQ(doc["tool_extra"], (Json{{"x", {1}}}));
  EXPECT_EQ(doc["conf_var"], "0.9");
  EXPECT_EQ(at("window_places"), at("zz") + 1);
  EXPECT_EQ(doc["window_places"], (Json{{"main", {{"x", 5}, {"y", 6}, {"w", 900}, {"h", 600}}}}));
  // Without the unknown keys, the fixed order.
  std::vector<std::string> known;
  for (const auto& k : keys)
    if (k != "my_note" && k != "tool_extra" && k != "zz" && k != "window_places") known.push_back(k);
  std::vector<std::string> order;
  for (auto k : settings_key_order())
    if (k != PET_SETTINGS_KEY && k != BEAST_SETTINGS_KEY && k != "mining_settings") order.emplace_back(k);
  EXPECT_EQ(known, order);
}

TEST(SettingsSave, ClampsAndLeavesAbsentObjectsOut) {
  testkit::TempDir dir;
  SettingsFile file(dir / "settings.json");
  SettingsValues v = SettingsValues::defaults(file.rules());
  v.hosting_recover_minutes = 200;
  v.autojoin_queues = 0;
  v.pet_settings = Json::object();
  ASSERT_TRUE(file.save(v).ok);
  auto doc = Json::parse(testkit::read_file(file.path()));
  EXPECT_EQ(doc["hosting_recover_minutes"], 120);
  EXPECT_EQ(doc["autojoin_queues"], 1);
  EXPECT_TRUE(doc.contains("pet_settings"));
  EXPECT_FALSE(doc.contains("beast_settings"));
  EXPECT_FALSE(doc.contains("mining_settings"));
  EXPECT_EQ(doc["glass_effect_v2"], false);
  EXPECT_EQ(doc["glass_effect"], false);
}

TEST(SettingsSave, GlassChoiceKeptUntilTheSwitchExists) {
  Loaded l(R"({"glass_effect_v2": true})");
  EXPECT_TRUE(l.file.glass_pref());
  ASSERT_TRUE(l.file.save(l.values).ok);
  EXPECT_TRUE(l.file.glass_pref());
  l.values.glass_switch = false;
  ASSERT_TRUE(l.file.save(l.values).ok);
  EXPECT_FALSE(l.file.glass_pref());
}

TEST(SettingsSave, FailureIsAnsweredAndTheOldFileStays) {
  testkit::TempDir dir;
  SettingsFile file(dir / "missing-folder" / "settings.json");
  SettingsValues v = SettingsValues::defaults(file.rules());
  common::TaskResult r = file.save(v);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.empty());
}

// A number JSON has no form for (a wait typed as 310 digits) would be
// written as null: the save fails, naming it, and the file keeps what it held.
TEST(SettingsSave, ANumberJsonCannotHoldFailsTheSaveAndTheOldFileStays) {
  testkit::TempDir dir;
  SettingsFile file(dir / "settings.json");
  SettingsValues v = SettingsValues::defaults(file.rules());
  ASSERT_TRUE(file.save(v).ok);
  const std::string before = testkit::read_file(file.path());
  v.pet_settings = Json{{"mode", "双属性"}, {"pet_delay", std::numeric_limits<double>::infinity()}};
  common::TaskResult r = file.save(v);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "JSON 无法表示非有限的数值: /pet_settings/pet_delay = inf");
  EXPECT_EQ(testkit::read_file(file.path()), before);
  v.pet_settings = Json{{"mode", "双属性"}, {"pet_delay", std::numeric_limits<double>::max()}};
  ASSERT_TRUE(file.save(v).ok);
  EXPECT_EQ(Json::parse(testkit::read_file(file.path()))["pet_settings"]["pet_delay"].get<double>(),
            std::numeric_limits<double>::max());
}

TEST(GlassPref, ReadsOnlyATrueMember) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"glass_effect_v2": true})", true},
      {R"({"glass_effect_v2": false})", false},
      {"{}", false},
      {"[true]", false},
      {"{bad", false},
      {R"({"glass_effect_v2": 1})", true},
      {R"({"glass_effect_v2": 0})", false},
      {R"({"glass_effect": true})", false},  // the older key is not read
  };
  for (const auto& [text, want] : cases) {
    testkit::TempDir dir;
    dir.write("settings.json", text);
    EXPECT_EQ(SettingsFile(dir / "settings.json").glass_pref(), want) << text;
  }
  testkit::TempDir none;
  EXPECT_FALSE(SettingsFile(none / "settings.json").glass_pref());
}

}  // namespace
