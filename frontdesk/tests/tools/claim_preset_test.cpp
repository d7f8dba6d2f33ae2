#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <system_error>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/file_text.h"
#include "common/image_io.h"
#include "common/paths.h"
#include "testing/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/claim_preset.h"

namespace {

using frontdesk::tools::ClaimParams;
using frontdesk::tools::TargetRecord;
namespace tools = frontdesk::tools;

TEST(QuickClaimMacro, BuildParseBuildRoundTrips) {
  struct Case {
    ClaimParams change;
    std::string text;  // empty: not checked
    bool reads_back;
  };
  const std::vector<Case> cases = {
      {ClaimParams{{"cycles", 2}},
       "click, wait 0.08, key n, wait 0.2, key w, wait 0.1, key n, wait 0.05, key m, wait 0.05, key n, wait 0.05, key "
       "m",
       true},
      {ClaimParams{{"cycles", 1}, {"delay_after_click_enabled", false}},
       "click, key n, wait 0.2, key w, wait 0.1, key n, wait 0.05, key m", true},
      {ClaimParams{{"test_open_panel_only", true}}, "click, wait 0.08, key n, wait 0.2, key w, wait 0.1", false},
      {ClaimParams{{"cycles", 0}}, "click, wait 0.08, key n, wait 0.2, key w, wait 0.1", false},
      {ClaimParams{{"cycles", 2.9}, {"t_accel", 1.5}}, "", true},
      {ClaimParams{{"cycles", "24"}}, "", true},
      {ClaimParams{{"t_after_first_march", 0.00001}, {"key_march_a", "f1"}}, "", true},
      {ClaimParams(), "", true},
  };
  for (const Case& c : cases) {
    ClaimParams p = tools::QUICK_CLAIM_DEFAULTS();
    for (auto it = c.change.begin(); it != c.change.end(); ++it) p[it.key()] = it.value();
    std::string text = tools::build_quick_claim_macro(p);
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    auto back = tools::parse_quick_claim_macro(text);
    ASSERT_EQ(back.has_value(), c.reads_back) << text;
    if (!back) continue;
    ClaimParams again = tools::QUICK_CLAIM_DEFAULTS();
    for (auto it = back->begin(); it != back->end(); ++it) again[it.key()] = it.value();
    if (!p["delay_after_click_enabled"].get<bool>()) again["t_after_click"] = p["t_after_click"];
    EXPECT_EQ(tools::build_quick_claim_macro(again), text);
  }
  std::string full = tools::build_quick_claim_macro(tools::QUICK_CLAIM_DEFAULTS());
  EXPECT_EQ(full.size(), 903u);
  auto parsed = tools::parse_quick_claim_macro(full);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["cycles"], 24);
  EXPECT_EQ((*parsed)["t_accel"], 0.05);
  // Tolerated and refused spellings.
  EXPECT_TRUE(
      tools::parse_quick_claim_macro(" click ,, wait 0.08, key N, wait 0.2, key w, wait 0.1, key n, wait "
                                     "0.050, key m,"));
  EXPECT_FALSE(tools::parse_quick_claim_macro("Click, key n, wait 0.2, key w, wait 0.1, key n, wait 0.05, key m"));
  EXPECT_FALSE(tools::parse_quick_claim_macro(full.substr(0, full.size() - 7)));
  auto signed_wait =
      tools::parse_quick_claim_macro("click, key n, wait +0.2, key w, wait 0.1, key n, wait 0.05, key m");
  ASSERT_TRUE(signed_wait);
  EXPECT_EQ((*signed_wait)["t_after_first_march"], 0.2);
  EXPECT_FALSE(tools::parse_quick_claim_macro("click, key n, wait +-0.2, key w, wait 0.1, key n, wait 0.05, key m"));
  // A value that is no text or number is written as the scripting form spells it.
  ClaimParams odd = tools::QUICK_CLAIM_DEFAULTS();
  odd["test_open_panel_only"] = true;
  odd["key_open_panel"] = true;
  odd["t_after_open_panel"] = nullptr;
  EXPECT_EQ(tools::build_quick_claim_macro(odd), "click, wait 0.08, key n, wait 0.2, key True, wait None");
  ClaimParams no_t1 = tools::QUICK_CLAIM_DEFAULTS();
  no_t1.erase("t_after_click");
  no_t1["delay_after_click_enabled"] = false;
  EXPECT_THROW(tools::build_quick_claim_macro(no_t1), tools::PresetError);
  ClaimParams half = tools::QUICK_CLAIM_DEFAULTS();
  half["cycles"] = "2.5";
  EXPECT_THROW(tools::build_quick_claim_macro(half), tools::PresetError);
  // A wait of no finite length is no quick-claim wait: the target file could
  // only keep it as null.
  const std::string zeros(400, '0');
  for (const std::string& wait : std::vector<std::string>{"inf", "nan", "1e400", "1E400", "1" + zeros})
    EXPECT_FALSE(
        tools::parse_quick_claim_macro("click, key n, wait " + wait + ", key w, wait 0.1, key n, wait 0.05, key m"))
        << wait.substr(0, 30);
  // Any other length in either case is the number it spells.
  const std::pair<std::string, double> waits[] = {
      {"2E-1", 0.2}, {"1E-400", 0.0}, {"0." + zeros + "1", 0.0}, {"2" + zeros + "E-401", 0.2}};
  for (const auto& [wait, seconds] : waits) {
    const auto read =
        tools::parse_quick_claim_macro("click, key n, wait " + wait + ", key w, wait 0.1, key n, wait 0.05, key m");
    ASSERT_TRUE(read) << wait.substr(0, 30);
    EXPECT_EQ((*read)["t_after_first_march"], seconds) << wait.substr(0, 30);
  }
}

// A record missing several fields is refused naming the first the text
// reads (A, B, W, t1, t2, t3, t4, cycles); the test form never reads B, t4
// or the cycles.
TEST(QuickClaimMacro, AMissingFieldIsNamedInReadingOrder) {
  struct Case {
    std::vector<std::string> missing;
    bool test;
    std::string named;  // empty: the text builds
  };
  const std::vector<Case> cases = {
      {{"t_after_click", "key_march_b"}, false, "key_march_b"},
      {{"t_after_first_march", "key_open_panel"}, false, "key_open_panel"},
      {{"cycles", "t_accel", "t_after_open_panel"}, false, "t_after_open_panel"},
      {{"cycles", "t_accel"}, false, "t_accel"},
      {{"key_march_b", "t_accel", "cycles"}, true, ""},
      {{"t_after_click", "key_open_panel"}, true, "key_open_panel"},
  };
  for (const Case& c : cases) {
    ClaimParams p = tools::QUICK_CLAIM_DEFAULTS();
    p["test_open_panel_only"] = c.test;
    for (const std::string& k : c.missing) p.erase(k);
    try {
      std::string text = tools::build_quick_claim_macro(p);
      EXPECT_TRUE(c.named.empty()) << text;
      EXPECT_EQ(text, "click, wait 0.08, key n, wait 0.2, key w, wait 0.1");
    } catch (const tools::PresetError& e) {
      EXPECT_EQ(std::string(e.what()), "缺少参数: " + c.named) << c.missing[0];
    }
  }
}

struct PresetFixture {
  testkit::TempDir dir;
  std::string png;
  PresetFixture() {
    png = (dir / "button.png").string();
    cv::imwrite(png, fdtest::button_picture());
  }
  ClaimParams params() {
    ClaimParams p = tools::QUICK_CLAIM_DEFAULTS();
    p["name"] = "我的堡垒";
    p["image_path"] = png;
    p["reference_size"] = TargetRecord::array({1280, 720});
    p["cycles"] = 30;
    p["hotkey"] = "f6";
    p["cruise"] = TargetRecord{{"enabled", false}, {"interval", 0.2}, {"mode", "键盘按键"}, {"keys", "n,m"}};
    return p;
  }
  TargetRecord exported() {
    tools::_export_claim_preset(dir / "preset.json", params());
    auto text = common::read_file_text(dir / "preset.json");
    return TargetRecord::parse(*text);
  }
};

TEST(ClaimPreset, ExportThenImportGivesTheSameTarget) {
  PresetFixture f;
  TargetRecord doc = f.exported();
  EXPECT_FALSE(doc["params"].contains("image_path"));
  EXPECT_FALSE(doc["params"].contains("test_open_panel_only"));
  TargetRecord r = tools::_read_claim_preset(f.dir / "preset.json", f.dir / "config");
  EXPECT_EQ(r["name"], "我的堡垒");
  EXPECT_EQ(r["_macro_kind"], "quick_claim");
  EXPECT_EQ(r["hotkey"], "f6");
  EXPECT_EQ(r["reference_size"], TargetRecord::array({1280, 720}));
  EXPECT_EQ(r["cruise"]["mode"], "键盘按键");
  EXPECT_EQ(r["_params"]["cycles"], 30);
  EXPECT_EQ(r["_params"]["test_open_panel_only"], false);
  EXPECT_NE(r["image_path"].get<std::string>().find("claim_templates"), std::string::npos);
  // The same picture is stored once.
  TargetRecord again = tools::_read_claim_preset(f.dir / "preset.json", f.dir / "config");
  EXPECT_EQ(again["image_path"], r["image_path"]);
  // Export refusals.
  ClaimParams no_key = f.params();
  no_key["hotkey"] = "";
  EXPECT_THROW(
      {
        try {
          tools::_export_claim_preset(f.dir / "x.json", no_key);
        } catch (const tools::PresetError& e) {
          EXPECT_STREQ(e.what(), "请先设置玩家启动抢首占用的快捷键。");
          throw;
        }
      },
      tools::PresetError);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "x.json"));
  no_key.erase("hotkey");
  EXPECT_THROW(tools::_export_claim_preset(f.dir / "x.json", no_key), tools::PresetError);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "x.json"));
  // Only a missing or empty key is refused: a blank one is written as it is.
  ClaimParams blank_key = f.params();
  blank_key["hotkey"] = " ";
  tools::_export_claim_preset(f.dir / "x.json", blank_key);
  EXPECT_EQ(TargetRecord::parse(*common::read_file_text(f.dir / "x.json"))["params"]["hotkey"], " ");
}

// A number JSON has no form for, at any depth of the parameters, refuses the
// export before a file exists; a double's largest is written as it is.
TEST(ClaimPreset, ExportRefusesANumberJsonCannotHold) {
  PresetFixture f;
  const double inf = std::numeric_limits<double>::infinity();
  const std::function<void(ClaimParams&)> changes[] = {
      [&](ClaimParams& p) { p["t_accel"] = inf; },
      [&](ClaimParams& p) { p["cooldown"] = std::nan(""); },
      [&](ClaimParams& p) { p["cruise"]["interval"] = -inf; },
  };
  for (const auto& change : changes) {
    ClaimParams p = f.params();
    change(p);
    try {
      tools::_export_claim_preset(f.dir / "x.json", p);
      ADD_FAILURE() << "exported " << p.dump();
    } catch (const tools::PresetError& e) {
      EXPECT_STREQ(e.what(), "参数中有非有限数值");
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir / "x.json"));
  }
  ClaimParams p = f.params();
  p["cruise"]["interval"] = std::numeric_limits<double>::max();
  tools::_export_claim_preset(f.dir / "x.json", p);
  EXPECT_EQ(TargetRecord::parse(*common::read_file_text(f.dir / "x.json"))["params"]["cruise"]["interval"],
            std::numeric_limits<double>::max());
}

TEST(ClaimPreset, ImportRefusesWhatAnotherInstallationMayHaveSent) {
  PresetFixture f;
  const TargetRecord good = f.exported();
  struct Case {
    std::function<void(TargetRecord&)> change;
    std::string message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {[](TargetRecord&) {}, ""},
      {[](TargetRecord& d) { d["version"] = 2; }, "不支持的抢首占预设版本"},
      {[](TargetRecord& d) { d["params"]["key_march_a"] = "N"; }, "预设中的模拟按键无效"},
      {[](TargetRecord& d) { d["params"]["key_open_panel"] = ","; }, ""},
      {[](TargetRecord& d) { d["params"]["key_march_b"] = 3; }, "预设中的模拟按键无效"},
      {[](TargetRecord& d) { d["params"]["cycles"] = 0; }, "预设的循环次数无效"},
      {[](TargetRecord& d) { d["params"]["cycles"] = 201; }, "预设的循环次数无效"},
      {[](TargetRecord& d) { d["params"]["cycles"] = 200; }, ""},
      {[](TargetRecord& d) { d["params"]["cycles"] = 1e300; }, "预设的循环次数无效"},
      {[](TargetRecord& d) { d["params"]["t_accel"] = -0.01; }, "预设的延迟无效"},
      {[](TargetRecord& d) { d["params"]["t_accel"] = "0.2"; }, ""},
      {[](TargetRecord& d) { d["params"]["t_accel"] = " +2e-1 "; }, ""},
      {[](TargetRecord& d) { d["params"]["cooldown"] = "inf"; }, "预设的延迟无效"},
      // A truth value counts as 1 or 0.
      {[](TargetRecord& d) { d["params"]["cycles"] = false; }, "预设的循环次数无效"},
      {[](TargetRecord& d) { d["params"]["cycles"] = true; }, ""},
      {[](TargetRecord& d) { d["params"]["t_accel"] = true; }, ""},
      {[](TargetRecord& d) { d["params"]["cooldown"] = false; }, ""},
      // The cruise block, the key and the name are taken as the file gives them.
      {[](TargetRecord& d) { d["params"]["cruise"]["interval"] = 0; }, ""},
      {[](TargetRecord& d) { d["params"]["cruise"]["mode"] = "脚本"; }, ""},
      {[](TargetRecord& d) { d["params"]["hotkey"] = "f1,f2"; }, ""},
      {[](TargetRecord& d) { d["params"]["name"] = "  "; }, ""},
      {[](TargetRecord& d) {
         d["params"]["reference_size"] = TargetRecord::array({-1, 5});
       },
       "预设按钮模板或参考尺寸无效"},
      // The picture is tested before the size that goes with it.
      {[](TargetRecord& d) {
         d["params"]["reference_size"] = TargetRecord::array({-1, 5});
         d["template_png"] = "aGVsbG8=";
       },
       "预设模板不是 PNG"},
      {[](TargetRecord& d) { d["template_png"] = d["template_png"].get<std::string>().insert(8, "\n"); },
       "预设模板不是有效的 Base64"},
      {[](TargetRecord& d) { d["template_png"] = "aGVsbG8="; }, "预设模板不是 PNG"},
      // No size of its own is refused: a long picture is read as any other.
      {[](TargetRecord& d) { d["template_png"] = std::string(2 * 1024 * 1024 / 3 * 4 + 8, 'A'); }, "预设模板不是 PNG"},
      {[](TargetRecord& d) { d["params"]["image_path"] = "/etc/passwd"; }, ""},
      {[](TargetRecord& d) { d["params"].erase("cruise"); }, ""},
  };
  for (const Case& c : cases) {
    TargetRecord doc = good;
    c.change(doc);
    std::string message;
    TargetRecord r;
    try {
      r = tools::read_claim_preset_text(doc.dump(), f.dir / "config");
    } catch (const tools::PresetError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << doc["params"].dump();
    if (message.empty()) {
      EXPECT_NE(r["image_path"].get<std::string>().find("claim_templates"), std::string::npos);
      EXPECT_TRUE(r["cruise"].is_object());
    }
  }
  // The count keeps the value the file gives, the delays are stored as numbers,
  // and the macro has one pair.
  TargetRecord truths = good;
  truths["params"]["cycles"] = true;
  truths["params"]["t_accel"] = true;
  truths["params"]["cooldown"] = false;
  const TargetRecord imported = tools::read_claim_preset_text(truths.dump(), f.dir / "config");
  EXPECT_EQ(imported["_params"]["cycles"], true);
  EXPECT_EQ(imported["_params"]["t_accel"], 1.0);
  EXPECT_TRUE(imported["_params"]["t_accel"].is_number_float());
  EXPECT_EQ(imported["cooldown"], 0.0);
  TargetRecord one_pair = imported["_params"];
  one_pair["cycles"] = 1;
  EXPECT_EQ(imported["macro"], tools::build_quick_claim_macro(one_pair));
  EXPECT_EQ(imported["macro"], "click, wait 0.08, key n, wait 0.2, key w, wait 0.1, key n, wait 1.0, key m");
  EXPECT_THROW(tools::read_claim_preset_text("{", f.dir / "config"), tools::PresetError);
  EXPECT_THROW(tools::read_claim_preset_text("[]", f.dir / "config"), tools::PresetError);
  // A size refused after the picture was stored leaves the picture in the store.
  TargetRecord bad_size = good;
  bad_size["params"]["reference_size"] = TargetRecord::array({-1, 5});
  EXPECT_THROW(tools::read_claim_preset_text(bad_size.dump(), f.dir / "fresh"), tools::PresetError);
  std::error_code ec;
  auto stored = std::filesystem::directory_iterator(f.dir / "fresh" / "claim_templates", ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(std::distance(stored, std::filesystem::directory_iterator()), 1);
}

}  // namespace

#include "tests/runtime/sandbox.h"

namespace {

TEST(ClaimPreset, FirstRunSeedsThePackagedPresetOnceAndOldTargetsAreTagged) {
  frontdesk::test::Sandbox box;
  PresetFixture f;
  std::filesystem::create_directories(box.app / "assets");
  tools::_export_claim_preset(box.app / "assets" / tools::CLAIM_PRESET_FILE, f.params());
  fdtest::FakeKeyboard kb;
  auto file = box.dir / "cfg" / "auto_targets.json";
  std::filesystem::create_directories(file.parent_path());
  {
    tools::HotkeyTargets t(file, kb, {});
    EXPECT_TRUE(t._load_targets().empty());
    ASSERT_EQ(t.targets.size(), 1u);
    EXPECT_EQ(t.targets[0]["_macro_kind"], "quick_claim");
    EXPECT_EQ(t.targets[0]["name"], "我的堡垒");
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  // An emptied list stays empty: the seed is for the first run only.
  common::write_file_with_folders(file, "[]");
  {
    tools::HotkeyTargets t(file, kb, {});
    EXPECT_TRUE(t._load_targets().empty());
    EXPECT_TRUE(t.targets.empty());
  }
  // A record of the old form is known by its macro.
  common::write_file_with_folders(
      file, R"([{"name":"旧抢首占","macro":"click, key n, wait 0.2, key w, wait 0.1, key n, wait 0.05, key m"}])");
  {
    tools::HotkeyTargets t(file, kb, {});
    t._load_targets();
    ASSERT_EQ(t.targets.size(), 1u);
    EXPECT_EQ(t.targets[0]["_macro_kind"], "quick_claim");
    EXPECT_EQ(t.targets[0]["_params"]["cycles"], 1);
  }
  // A broken packaged preset is named in the run log alone and the list
  // starts empty.
  std::filesystem::remove(file);
  common::write_file_with_folders(box.app / "assets" / tools::CLAIM_PRESET_FILE, R"({"version": 2})");
  {
    std::vector<std::string> logged, run_log;
    tools::HotkeyHost host;
    host.log = [&logged](const std::string& l) { logged.push_back(l); };
    host.run_log = [&run_log](const std::string& l) { run_log.push_back(l); };
    tools::HotkeyTargets t(file, kb, host);
    auto notices = t._load_targets();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "[抢首占] 无法载入发布预设: 不支持的抢首占预设版本");
    EXPECT_EQ(run_log, notices);
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(t.targets.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // No packaged preset: the list starts empty, no file is made and nothing is said.
  std::filesystem::remove(box.app / "assets" / tools::CLAIM_PRESET_FILE);
  {
    tools::HotkeyTargets t(file, kb, {});
    EXPECT_TRUE(t._load_targets().empty());
    EXPECT_TRUE(t.targets.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// The packaged preset as the first run reads it: a version equal to 1 as a
// number is (true among them), a valid file of any size, and a refusal that
// names what the file is.
TEST(ClaimPreset, TheFirstRunReadsAPresetAsItsNumbersAndItsJsonAre) {
  frontdesk::test::Sandbox box;
  PresetFixture f;
  const TargetRecord good = f.exported();
  const std::string text = good.dump(2);
  auto nested = [](int levels) {
    TargetRecord v = 0;
    for (int i = 0; i < levels; ++i) v = TargetRecord::array({std::move(v)});
    return v;
  };
  auto with = [&good](const std::function<void(TargetRecord&)>& change) {
    TargetRecord d = good;
    change(d);
    return d.dump(2);
  };
  auto members = [](TargetRecord& obj, int n) {
    for (int i = 0; i < n; ++i) obj["extra" + std::to_string(i)] = i;
  };
  struct Case {
    std::string preset;
    std::string refusal;  // empty: seeded
  };
  const Case cases[] = {
      {text, ""},
      {with([](TargetRecord& d) { d["version"] = true; }), ""},
      {with([](TargetRecord& d) { d["version"] = 1.0; }), ""},
      {with([](TargetRecord& d) { d["version"] = false; }), "不支持的抢首占预设版本"},
      {with([](TargetRecord& d) { d["version"] = 0; }), "不支持的抢首占预设版本"},
      {with([](TargetRecord& d) { d["version"] = 2; }), "不支持的抢首占预设版本"},
      {with([](TargetRecord& d) { d["version"] = "1"; }), "不支持的抢首占预设版本"},
      {with([](TargetRecord& d) { d["version"] = nullptr; }), "不支持的抢首占预设版本"},
      {with([](TargetRecord& d) { d["version"] = TargetRecord::array({1}); }), "不支持的抢首占预设版本"},
      {with([](TargetRecord& d) { d.erase("version"); }), "预设缺少版本"},
      // 2^64 and beyond: a whole number, not 1.
      {"{\"version\": 18446744073709551617, " + text.substr(text.find("\"params\"")), "不支持的抢首占预设版本"},
      // Ten thousand members and more, at the top and in the parameters.
      {with([&](TargetRecord& d) { members(d, 20000); }), ""},
      {with([&](TargetRecord& d) { members(d["params"], 20000); }), ""},
      // The file, its parameters and a member of them: 200 levels are read.
      {with([&](TargetRecord& d) { d["params"]["note"] = nested(198); }), ""},
      {with([&](TargetRecord& d) { d["params"]["note"] = nested(199); }), "预设文件嵌套超过 200 层，无法读取"},
      {"{\"version\": 1,", "预设文件不是有效的 JSON"},
      {"[]", "预设文件的内容不是对象"},
      {"1", "预设文件的内容不是对象"},
  };
  fdtest::FakeKeyboard kb;
  auto file = box.dir / "cfg" / "auto_targets.json";
  std::filesystem::create_directories(file.parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset.substr(0, 60));
    std::filesystem::remove(file);
    common::write_file_with_folders(box.app / "assets" / tools::CLAIM_PRESET_FILE, c.preset);
    std::vector<std::string> run_log;
    tools::HotkeyHost host;
    host.run_log = [&run_log](const std::string& l) { run_log.push_back(l); };
    tools::HotkeyTargets t(file, kb, host);
    const auto notices = t._load_targets();
    if (c.refusal.empty()) {
      EXPECT_TRUE(notices.empty());
      ASSERT_EQ(t.targets.size(), 1u);
      EXPECT_EQ(t.targets[0]["name"], "我的堡垒");
      EXPECT_EQ(t.targets[0]["_params"]["cycles"], 30);
      EXPECT_FALSE(t.targets[0]["_params"].contains("extra0"));
      EXPECT_TRUE(std::filesystem::exists(file));
    } else {
      EXPECT_EQ(run_log, std::vector<std::string>{"[抢首占] 无法载入发布预设: " + c.refusal});
      EXPECT_EQ(notices, run_log);
      EXPECT_TRUE(t.targets.empty());
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
}

// A refused file is followed by the seeding as on a first run: the preset is
// read and its picture stored, its creation meets the file still there, and
// the list starts empty; then the file is moved aside. A file that is read
// sees no seeding at all.
TEST(ClaimPreset, ARefusedFileIsFollowedByTheSeedingThatFindsItThere) {
  frontdesk::test::Sandbox box;
  PresetFixture f;
  std::filesystem::create_directories(box.app / "assets");
  tools::_export_claim_preset(box.app / "assets" / tools::CLAIM_PRESET_FILE, f.params());
  fdtest::FakeKeyboard kb;
  auto file = box.dir / "cfg" / "auto_targets.json";
  auto templates = file.parent_path() / "claim_templates";
  auto stored = [&templates] {
    std::error_code ec;
    auto it = std::filesystem::directory_iterator(templates, ec);
    return ec ? 0 : std::distance(it, std::filesystem::directory_iterator());
  };
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "a refused file" : "a file that is read");
    std::filesystem::remove_all(templates);
    common::write_file_with_folders(file, broken ? "{bad" : R"([{"name":"图","macro":"click"}])");
    std::vector<std::string> logged, run_log;
    tools::HotkeyHost host;
    host.log = [&logged](const std::string& l) { logged.push_back(l); };
    host.run_log = [&run_log](const std::string& l) { run_log.push_back(l); };
    tools::HotkeyTargets t(file, kb, host);
    auto lines = t._load_targets();
    if (!broken) {
      EXPECT_TRUE(lines.empty());
      EXPECT_TRUE(run_log.empty());
      EXPECT_EQ(t.targets.size(), 1u);
      EXPECT_EQ(stored(), 0);
      continue;
    }
    EXPECT_TRUE(t.targets.empty());
    const std::string exists = std::make_error_code(std::errc::file_exists).message();
    ASSERT_EQ(run_log, std::vector<std::string>{"[抢首占] 无法载入发布预设: " + exists});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("[警告] 读取快捷配置失败，已回退默认配置: ", 0), 0u) << logged[0];
    // In the order they were written: the refusal, then the preset.
    EXPECT_EQ(lines, (std::vector<std::string>{logged[0], run_log[0]}));
    EXPECT_EQ(stored(), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

}  // namespace

namespace {

std::uint32_t crc32_of(std::string_view b) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : b) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32_of(type + data));
}

// A well-formed 1-bit grey PNG header declaring w x h, with a tiny image stream.
std::string declared_png(std::uint32_t w, std::uint32_t h) {
  std::string ihdr = be32(w) + be32(h) + std::string("\x01\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

std::string base64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += a[(n >> 18) & 63];
    out += a[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? a[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? a[n & 63] : '=';
  }
  return out;
}

// A preset from a download may carry a small PNG that declares a picture of
// gigabytes: the matcher refuses it by its declared size and never decodes
// it, as any unusable template; its bytes stay in the store.
TEST(ClaimPreset, APictureLargerThanAScreenIsRefusedBeforeItIsDecoded) {
  PresetFixture f;
  const TargetRecord good = f.exported();
  struct Case {
    std::string png;
    std::string message;
  } cases[] = {
      {declared_png(32000, 32000), "预设按钮模板或参考尺寸无效"},
      {declared_png(20000, 2), "预设按钮模板或参考尺寸无效"},
      {declared_png(7000, 7000), "预设按钮模板或参考尺寸无效"},
      {declared_png(0, 10), "预设按钮模板或参考尺寸无效"},
      {declared_png(64, 64).substr(0, 20), "预设按钮模板或参考尺寸无效"},
  };
  int n = 0;
  for (const Case& c : cases) {
    TargetRecord doc = good;
    doc["template_png"] = base64(c.png);
    const std::filesystem::path config = f.dir / ("config" + std::to_string(++n));
    std::string message;
    try {
      tools::read_claim_preset_text(doc.dump(), config);
    } catch (const tools::PresetError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
    std::error_code ec;
    auto stored = std::filesystem::directory_iterator(config / "claim_templates", ec);
    EXPECT_FALSE(ec) << c.message;
    EXPECT_EQ(std::distance(stored, std::filesystem::directory_iterator()), 1) << c.message;
  }
}

// A preset has no size limit of its own: a button picture carrying 3 MiB of
// text beside its pixels makes a preset file over 4 MiB, and both are read.
TEST(ClaimPreset, APresetOfAnyLengthIsRead) {
  PresetFixture f;
  std::string bytes = *common::read_file_text(f.png);
  const std::size_t after_header = 8 + 25;
  bytes.insert(after_header, chunk("tEXt", std::string("Comment\0", 8) + std::string(3 * 1024 * 1024, 'x')));
  common::write_file_with_folders(f.png, bytes);
  const TargetRecord doc = f.exported();
  EXPECT_GT(doc["template_png"].get<std::string>().size(), 4u * 1024 * 1024);
  EXPECT_GT(std::filesystem::file_size(f.dir / "preset.json"), 4u * 1024 * 1024);
  const TargetRecord r = tools::_read_claim_preset(f.dir / "preset.json", f.dir / "config");
  EXPECT_EQ(r["name"], "我的堡垒");
  EXPECT_EQ(std::filesystem::file_size(common::utf8_path(r["image_path"].get<std::string>())), bytes.size());
}

TEST(ClaimTemplates, APictureIsStoredOnceAsPngByItsDigest) {
  testkit::TempDir dir;
  const cv::Mat button = fdtest::button_picture();
  const std::string first = tools::save_claim_template(button, dir / "data");
  const std::string again = tools::save_claim_template(button.clone(), dir / "data");
  EXPECT_EQ(first, again);
  const std::filesystem::path stored = common::utf8_path(first);
  EXPECT_EQ(stored.parent_path(), std::filesystem::weakly_canonical(dir / "data" / "claim_templates"));
  EXPECT_EQ(stored.extension(), ".png");
  EXPECT_EQ(stored.stem().string().size(), 64u);
  auto back = common::read_image(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(cv::norm(*back, button, cv::NORM_INF), 0.0) << "the colours come back as given";
  const std::string other = tools::save_claim_template(fdtest::scene(true), dir / "data");
  EXPECT_NE(other, first);
  // A picture with an alpha channel is stored in colour alone.
  cv::Mat with_alpha;
  cv::cvtColor(button, with_alpha, cv::COLOR_BGR2BGRA);
  EXPECT_EQ(tools::save_claim_template(with_alpha, dir / "data"), first);
  // Grey goes through the converter into three equal channels.
  cv::Mat grey, grey_bgr;
  cv::cvtColor(button, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, grey_bgr, cv::COLOR_GRAY2BGR);
  auto grey_back = common::read_image(common::utf8_path(tools::save_claim_template(grey, dir / "data")));
  ASSERT_TRUE(grey_back);
  EXPECT_EQ(grey_back->channels(), 3);
  EXPECT_EQ(cv::norm(*grey_back, grey_bgr, cv::NORM_INF), 0.0);
  // Nothing to convert fails with the converter's error, and nothing is stored.
  EXPECT_THROW(tools::save_claim_template(cv::Mat(), dir / "empty"), cv::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir / "empty"));
}

}  // namespace
