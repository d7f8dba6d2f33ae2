// Files a user can edit, broken in the ways hand edits and other tools break
// them: the program starts through its own construction path, says which
// file and what it did, and loses no other setting. The daily state and the
// learned offsets are read by hosting sessions, not at start: their rows go
// through the stores those sessions call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <fstream>

#include "borough_route/learned.h"
#include "common/json_parse.h"
#include "file_checks.h"
#include "program_rig.h"
#include "runtime/daily_state.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "tap_recipes/learned.h"
#include "testing/temp_dir.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using e2e::kept_aside;
using e2e::read_text;

enum class Damage { wrong_types, wrong_nesting, huge_values, bom, bad_utf8, truncated };

const char* damage_name(Damage d) {
  switch (d) {
    case Damage::wrong_types:
      return "wrong types";
    case Damage::wrong_nesting:
      return "wrong nesting";
    case Damage::huge_values:
      return "huge values";
    case Damage::bom:
      return "BOM";
    case Damage::bad_utf8:
      return "invalid UTF-8";
    case Damage::truncated:
      return "truncated";
  }
  return "?";
}

constexpr Damage ALL[] = {Damage::wrong_types, Damage::wrong_nesting, Damage::huge_values,
                          Damage::bom,         Damage::bad_utf8,      Damage::truncated};

// The settings every row keeps: they must come through whatever else breaks.
Json marker_settings() {
  return {{"hosting_recover_minutes", 45},
          {"pet_hotkey", "f9"},
          {"autojoin_queues", 3},
          {"hosting_presets", Json::array({{{"id", "p1"}, {"name", "我的方案"}, {"switches", {{"daily", true}}}}})},
          {"hosting_active_preset", "p1"}};
}

bool markers_kept(const frontdesk::shell::SettingsValues& v) {
  bool preset = false;
  for (const auto& p : v.hosting_presets) preset = preset || (p.is_object() && p.value("name", "") == "我的方案");
  return v.hosting_recover_minutes == 45 && v.pet_hotkey == "f9" && v.autojoin_queues == 3 && preset &&
         v.hosting_active_preset == "p1";
}

// The settings file broken one way; the markers stay readable where the
// damage leaves the file a JSON object.
std::string broken_settings(Damage d) {
  Json doc = marker_settings();
  switch (d) {
    case Damage::wrong_types:
      doc["auto_shield"] = Json::array({1, 2});
      doc["hosting_windows"] = "MuMu模拟器12-1";
      doc["hosting_roles"] = 5;
      doc["hosting_background"] = Json::object();
      return doc.dump(2);
    case Damage::wrong_nesting:
      doc["hosting_task_exceptions"] = {{"123", {{"daily", true}}}};
      doc["hosting_apps"] = Json::array({Json::array({{{"x", 1}}})});
      doc["mining_settings"] = Json::array({{{"profiles", Json::object()}}});
      return doc.dump(2);
    case Damage::huge_values: {
      std::string text = doc.dump(2);
      text.pop_back();  // the closing brace
      return text + R"(, "hosting_background": 1e308, "ignored_update_version": -1e308,
        "auto_bear": {"interval": 18446744073709551615, "times": 1e300}, "conf_var": ")" +
             std::string(1 << 20, '9') + "\"}";
    }
    case Damage::bom:
      return "\xEF\xBB\xBF" + doc.dump(2);
    case Damage::bad_utf8: {
      std::string text = doc.dump(2);
      text.pop_back();
      return text + ", \"ignored_update_version\": \"\xff\xfe\xc3\"}";
    }
    case Damage::truncated: {
      const std::string text = doc.dump(2);
      return text.substr(0, text.size() * 2 / 3);
    }
  }
  return "";
}

// The hotkey target file broken one way.
std::string broken_targets(Damage d) {
  switch (d) {
    case Damage::wrong_types:
      return R"({"name": "F8", "actions": 5})";
    case Damage::wrong_nesting:
      return R"([[{"name": "a"}], {"name": {"x": [1]}}, 3])";
    case Damage::huge_values:
      return R"([{"name": ")" + std::string(1 << 20, 'x') + R"(", "hotkey": "f8", "cooldown": 1e308,
               "confidence": -1e308, "actions": "click"}])";
    case Damage::bom:
      return "\xEF\xBB\xBF[]";
    case Damage::bad_utf8:
      return "[{\"name\": \"\xff\xfe\"}]";
    case Damage::truncated:
      return R"([{"name": "a", "hotkey": "f8", "act)";
  }
  return "";
}

// Everything the program said to the user: its log page, the error log and
// every message box on screen.
std::string said(ProgramRig& r) {
  std::string out;
  for (const auto& l : r.main().log_lines()) out += l + "\n";
  out += read_text(frontdesk::default_error_log_path());
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMessageBox*>(w)) out += m->text().toStdString() + "\n";
  return out;
}

struct StartRow {
  const char* file;              // under the program folder
  std::vector<const char*> any;  // the notice names the file with one of these
  std::function<std::string(Damage)> bytes;
  std::vector<Damage> readable;  // read as it is: nothing to say
};

TEST(BadInput, EveryUserFileBrokenEveryWayTheProgramStartsSaysWhatItDidAndKeepsTheRest) {
  const StartRow rows[] = {
      // A value of the wrong kind only falls back to its default: the file
      // is still read, so nothing is said and nothing is kept aside.
      {"settings.json",
       {"设置文件"},
       broken_settings,
       {Damage::bom, Damage::huge_values, Damage::wrong_types, Damage::wrong_nesting}},
      {"auto_targets.json", {"auto_targets.json", "快捷配置"}, broken_targets, {Damage::huge_values}},
  };
  for (const StartRow& row : rows) {
    for (Damage d : ALL) {
      SCOPED_TRACE(std::string(row.file) + " × " + damage_name(d));
      const std::string bytes = row.bytes(d);
      ProgramRig rig(1, marker_settings());
      const bool settings_row = std::string(row.file) == "settings.json";
      if (settings_row) {
        rig.settings_text(bytes);
      } else {
        fs::create_directories(rig.root() / "program");
        std::ofstream(rig.root() / "program" / row.file, std::ios::binary) << bytes;
      }
      const fs::path file = rig.root() / "program" / row.file;
      std::string told;
      bool kept = false;
      const int code = rig.run([&](ProgramRig& r) {
        r.pump(300);
        told = said(r);
        kept = markers_kept(r.main().settings);
      });
      EXPECT_EQ(code, 0) << "the program starts and quits";
      const auto aside = kept_aside(file);
      const bool readable_as_is = std::find(row.readable.begin(), row.readable.end(), d) != row.readable.end();
      if (readable_as_is) {
        EXPECT_TRUE(aside.empty()) << "a file it can read stays where it is";
      } else {
        bool named = false;
        for (const char* n : row.any) named = named || told.find(n) != std::string::npos;
        EXPECT_TRUE(named) << "the program says which file: " << told.substr(0, 2000);
      }
      // What is kept aside is the file as the user left it.
      for (const fs::path& p : aside) EXPECT_EQ(read_text(p), bytes) << p;
      // A whole file it cannot read is kept aside with its bytes; one whose
      // keys it can read keeps every other setting.
      const bool whole_file_lost = settings_row && (d == Damage::bad_utf8 || d == Damage::truncated);
      if (whole_file_lost) {
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(told.find(aside.front().filename().string()), std::string::npos) << told;
      } else {
        EXPECT_TRUE(kept) << "no other setting is lost: " << told.substr(0, 2000);
      }
      if (!settings_row) {
        const auto doc = common::parse_json<Json>(read_text(rig.root() / "program" / "settings.json"));
        ASSERT_TRUE(doc && doc->is_object());
        EXPECT_EQ(doc->value("hosting_recover_minutes", 0), 45);
      }
    }
  }
}

// The stores hosting sessions read: the daily state (account contexts) and
// both learned-offset tables. A file they cannot read is said in the error
// log and kept aside; one they can read loses nothing it holds.
TEST(BadInput, AccountContextsAndLearnedOffsetsBrokenEveryWayAreKeptAsideOrRead) {
  auto daily = [](Damage d) -> std::string {
    switch (d) {
      case Damage::wrong_types:
        return R"({"keep": {"saved_at": 4e9, "n": 1}, "k": "x", "k2": {"saved_at": "x"}})";
      case Damage::wrong_nesting:
        return R"([{"keep": {"saved_at": 4e9}}])";
      case Damage::huge_values:
        return R"({"keep": {"saved_at": 4e9, "fields": {"x": 1e308}}, "k": {"saved_at": 1e308}})";
      case Damage::bom:
        return "\xEF\xBB\xBF{\"keep\": {\"saved_at\": 4e9}}";
      case Damage::bad_utf8:
        return "{\"keep\": {\"saved_at\": 4e9, \"n\": \"\xff\"}}";
      case Damage::truncated:
        return R"({"keep": {"saved_at": 4e9, "n")";
    }
    return "";
  };
  auto learned = [](Damage d) -> std::string {
    switch (d) {
      case Damage::wrong_types:
        return R"({"keep": {"ok": 2, "hits": [[0.01, 0.02]]}, "k": "x", "k2": {"ok": "x", "hits": 5}})";
      case Damage::wrong_nesting:
        return R"([{"keep": {"ok": 2}}])";
      case Damage::huge_values:
        return R"({"keep": {"ok": 2, "hits": [[1e308, -1e308]]}, "k": {"ok": 1e308}})";
      case Damage::bom:
        return "\xEF\xBB\xBF{\"keep\": {\"ok\": 2}}";
      case Damage::bad_utf8:
        return "{\"keep\": {\"ok\": 2, \"last_fail\": \"\xff\"}}";
      case Damage::truncated:
        return R"({"keep": {"ok": 2)";
    }
    return "";
  };
  for (Damage d : ALL) {
    SCOPED_TRACE(damage_name(d));
    testkit::TempDir tmp;
    testkit::ScopedEnv local("LOCALAPPDATA", (tmp.path() / "local").string());
    frontdesk::set_program_folder(tmp.path() / "program");
    auto log = std::make_unique<frontdesk::ErrorLog>(tmp.path() / "error.log");
    frontdesk::install_error_log(std::move(log));
    const bool object_file = d == Damage::wrong_types || d == Damage::huge_values;

    // Account contexts: the record of another account survives a save.
    const fs::path state = tmp.write("program/hosting_daily_state.json", daily(d));
    frontdesk::persist_daily_record("id:1", {{"saved_at", 4e9}}, 4e9);
    const auto doc = common::parse_json<Json>(read_text(state));
    ASSERT_TRUE(doc && doc->is_object());
    EXPECT_TRUE(doc->contains("id:1"));
    if (object_file) {
      EXPECT_TRUE(doc->contains("keep")) << "a readable file loses none of its records";
      EXPECT_TRUE(kept_aside(state).empty());
    } else if (d != Damage::bom) {
      ASSERT_EQ(kept_aside(state).size(), 1u);
      EXPECT_EQ(read_text(kept_aside(state).front()), daily(d));
      EXPECT_NE(read_text(tmp.path() / "error.log").find("每日状态文件无法读取"), std::string::npos);
    }

    // Learned offsets, both tables: read what can be read, else keep aside.
    const fs::path town = tmp.write("local/town.json", learned(d));
    const fs::path flow = tmp.write("local/flow.json", learned(d));
    borough_route::Learned t(town);
    t.record("new", true, common::FracPoint{0.01, 0.0});
    tap_recipes::Learned f(flow);
    f.record("new", true, common::FracPoint{0.01, 0.0});
    for (const fs::path& p : {town, flow}) {
      const auto table = common::parse_json<Json>(read_text(p));
      ASSERT_TRUE(table && table->is_object()) << p;
      EXPECT_TRUE(table->contains("new")) << p;
      if (object_file) {
        EXPECT_TRUE(table->contains("keep")) << p;
      } else {
        ASSERT_EQ(kept_aside(p).size(), 1u) << p;
        EXPECT_EQ(read_text(kept_aside(p).front()), learned(d)) << p;
      }
    }
    frontdesk::install_error_log(nullptr);
    frontdesk::set_program_folder(std::nullopt);
  }
}

}  // namespace
}  // namespace programtest
