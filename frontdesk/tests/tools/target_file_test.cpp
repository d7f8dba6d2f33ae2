#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <limits>

#include "testing/temp_dir.h"
#include "tools/claim_preset.h"
#include "tools/target_file.h"

using frontdesk::tools::TargetRecord;
namespace tools = frontdesk::tools;

namespace {

std::vector<std::string> names(const std::vector<TargetRecord>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(tools::field_text(t, "name"));
  return out;
}

struct ParseCase {
  const char* label;
  const char* text;
  std::vector<std::string> targets;
  std::vector<std::string> retired;
  bool refused;
};

TEST(TargetFile, ListsAsTheLoaderTakesThem) {
  const ParseCase cases[] = {
      {"empty list", "[]", {}, {}, false},
      {"empty object", "{}", {}, {}, false},
      {"empty string", "\"\"", {}, {}, false},
      {"no bytes", "", {}, {}, true},
      {"not json", "[{", {}, {}, true},
      {"top level a number", "7", {}, {}, true},
      {"retired kinds set aside",
       R"([{"name":"a"},{"name":"k","_macro_kind":"king"},{"name":"c","_macro_kind":"custom"}])",
       {"a"},
       {"k", "c"},
       false},
      {"ocr and pet dropped",
       R"([{"name":"o","type":"ocr"},{"name":"p","_macro_kind":"pet"},{"name":"b"}])",
       {"b"},
       {},
       false},
      // Retired records read before the refusal stay set aside; none after it is read.
      {"an element that is no record refuses the file",
       R"([{"name":"k","_macro_kind":"king"},{"name":"a"},5,{"name":"c","_macro_kind":"custom"}])",
       {},
       {"k"},
       true},
      {"a kindless macro not text refuses the file",
       R"([{"name":"a","macro":3},{"name":"b","macro":"click"}])",
       {},
       {},
       true},
      {"a kindless null macro refuses the file", R"([{"name":"a","macro":null}])", {}, {}, true},
      {"a false kind counts as none", R"([{"name":"a","_macro_kind":0,"macro":3}])", {}, {}, true},
      // The records below are kept as they are: the loader looks at no other field.
      {"a kind's macro not text kept",
       R"([{"name":"a","macro":3,"_macro_kind":"equip"},{"name":"b"}])",
       {"a", "b"},
       {},
       false},
      {"a retired record is kept whatever it holds",
       R"([{"name":[1],"_macro_kind":"king","macro":3}])",
       {},
       {""},
       false},
      {"fields of other kinds kept",
       R"([{"name":[1],"hotkey":5,"image_path":false},{"name":"b"}])",
       {"", "b"},
       {},
       false},
      {"byte-order mark refused", "\xEF\xBB\xBF[]", {}, {}, true},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.label);
    tools::TargetList l = tools::parse_target_list(c.text);
    EXPECT_EQ(names(l.targets), c.targets);
    EXPECT_EQ(names(l.retired), c.retired);
    EXPECT_EQ(!l.refused.empty(), c.refused);
  }
}

TEST(TargetFile, KeptRecordsAreImagesWithoutOldKeywords) {
  auto l = tools::parse_target_list(R"([{"name":"a","type":"text","keywords":["x"],"macro":"click"}])");
  ASSERT_EQ(l.targets.size(), 1u);
  EXPECT_EQ(l.targets[0]["type"], "image");
  EXPECT_FALSE(l.targets[0].contains("keywords"));
  auto bad = tools::parse_target_list(R"([{"name":"ok"},{"name":"坏","macro":false}])");
  EXPECT_TRUE(bad.targets.empty());
  EXPECT_EQ(bad.refused, "第 2 项 \"坏\"的动作不是文字");
  // A record with a kind keeps its macro unread, text or not: the run meets it.
  auto kinded = tools::parse_target_list(R"([{"name":"有类","_macro_kind":"quick_claim","macro":5}])");
  EXPECT_TRUE(kinded.refused.empty());
  ASSERT_EQ(kinded.targets.size(), 1u);
  EXPECT_EQ(kinded.targets[0]["macro"], 5);
}

// A record without a kind whose macro has the quick-claim form is an old
// quick-claim target: it is tagged, its parameters read from the macro and
// put last; a record that has a kind keeps it, macro unread.
TEST(TargetFile, AnOldQuickClaimRecordIsKnownByItsMacro) {
  const std::string macro = tools::build_quick_claim_macro(tools::QUICK_CLAIM_DEFAULTS());
  TargetRecord list = TargetRecord::array();
  list.push_back({{"name", "旧抢首占"}, {"macro", macro}, {"hotkey", "f8"}});
  list.push_back({{"name", "燃霜"}, {"macro", macro}, {"_macro_kind", "frost"}});
  list.push_back({{"name", "图"}, {"macro", "click"}});
  auto l = tools::parse_target_list(list.dump());
  ASSERT_EQ(l.targets.size(), 3u);
  const TargetRecord& old = l.targets[0];
  EXPECT_EQ(old["_macro_kind"], "quick_claim");
  ASSERT_TRUE(old.contains("_params"));
  EXPECT_EQ(old["_params"], TargetRecord(*tools::parse_quick_claim_macro(macro)));
  std::vector<std::string> keys;
  for (const auto& [k, v] : old.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "macro", "hotkey", "type", "_macro_kind", "_params"}));
  EXPECT_EQ(l.targets[1]["_macro_kind"], "frost");
  EXPECT_FALSE(l.targets[1].contains("_params"));
  EXPECT_FALSE(l.targets[2].contains("_macro_kind"));
}

// Only a kind that counts as false lets the macro be read: any true value,
// text or not, keeps the record as it is.
TEST(TargetFile, AKindThatIsTrueKeepsAQuickClaimMacroUnread) {
  const std::string macro = tools::build_quick_claim_macro(tools::QUICK_CLAIM_DEFAULTS());
  struct KindCase {
    TargetRecord kind;
    bool tagged;
  };
  const KindCase cases[] = {
      {true, false},
      {1, false},
      {-1, false},
      {0.5, false},
      {"image", false},
      {TargetRecord::array({1}), false},
      {TargetRecord{{"a", 1}}, false},
      {false, true},
      {0, true},
      {0.0, true},
      {"", true},
      {nullptr, true},
      {TargetRecord::array(), true},
      {TargetRecord::object(), true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind.dump());
    TargetRecord list = TargetRecord::array();
    list.push_back({{"name", "旧"}, {"macro", macro}, {"_macro_kind", c.kind}});
    auto l = tools::parse_target_list(list.dump());
    ASSERT_EQ(l.targets.size(), 1u);
    EXPECT_EQ(l.targets[0]["_macro_kind"], c.tagged ? TargetRecord("quick_claim") : c.kind);
    EXPECT_EQ(l.targets[0].contains("_params"), c.tagged);
  }
}

// A number JSON has no form for would be written as null, which reads back
// as no number: the save fails with its line and the file stays as it was.
// The numbers at a double's ends are kept as they are.
TEST(TargetFile, ANumberJsonCannotHoldFailsTheSaveAndKeepsTheFile) {
  testkit::TempDir dir;
  auto file = dir / "auto_targets.json";
  const TargetRecord kept{{"name", "旧"}, {"cooldown", 3.0}};
  ASSERT_TRUE(tools::save_target_file(file, {kept}, {}).ok);
  const std::string before = testkit::read_file(file);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double cooldown;
    const char* shown;
  };
  for (const Case& c : {Case{inf, "inf"}, Case{-inf, "-inf"}, Case{std::nan(""), "nan"}}) {
    SCOPED_TRACE(c.shown);
    TargetRecord added{{"name", "新"}, {"cooldown", c.cooldown}};
    common::TaskResult r = tools::save_target_file(file, {kept, added}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, std::string("保存配置失败: JSON 无法表示非有限的数值: /1/cooldown = ") + c.shown);
    EXPECT_EQ(testkit::read_file(file), before);
    // A retired record is written too, so it is looked at too.
    EXPECT_FALSE(tools::save_target_file(file, {kept}, {added}).ok);
  }
  for (double edge : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::denorm_min()}) {
    SCOPED_TRACE(edge);
    TargetRecord added{{"name", "新"}, {"cooldown", edge}};
    ASSERT_TRUE(tools::save_target_file(file, {kept, added}, {}).ok);
    auto load = tools::load_target_file(file);
    ASSERT_EQ(load.list.targets.size(), 2u);
    EXPECT_EQ(load.list.targets[1]["cooldown"].get<double>(), edge);
  }
}

TEST(TargetFile, SaveWritesTargetsThenRetiredReadably) {
  testkit::TempDir dir;
  auto file = dir / "auto_targets.json";
  TargetRecord a;
  a["name"] = "燃霜";
  a["type"] = "image";
  a["enabled"] = true;
  TargetRecord k;
  k["name"] = "旧";
  k["_macro_kind"] = "king";
  ASSERT_TRUE(tools::save_target_file(file, {a}, {k}).ok);
  std::string text = testkit::read_file(file);
  EXPECT_NE(text.find("\"燃霜\""), std::string::npos);
  EXPECT_EQ(text.find("\\u"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\n  {\n    \"name\""), std::string::npos);
  auto load = tools::load_target_file(file);
  EXPECT_EQ(names(load.list.targets), std::vector<std::string>{"燃霜"});
  EXPECT_EQ(names(load.list.retired), std::vector<std::string>{"旧"});
  EXPECT_TRUE(load.notices.empty());
}

TEST(TargetFile, UnreadableFileIsMovedAsideAndNeverOverwritten) {
  testkit::TempDir dir;
  auto file = dir / "auto_targets.json";
  { std::ofstream(file) << "[{\"name\": broken"; }
  auto load = tools::load_target_file(file);
  EXPECT_TRUE(load.list.targets.empty());
  // Reading leaves it where it is; it is moved once the loader is done.
  EXPECT_FALSE(load.moved_aside);
  EXPECT_TRUE(load.notices.empty());
  EXPECT_EQ(testkit::read_file(file), "[{\"name\": broken");
  tools::set_refused_file_aside(load, file);
  ASSERT_TRUE(load.moved_aside);
  EXPECT_EQ(load.moved_aside->filename().string().rfind("auto_targets.json.bad-", 0), 0u);
  EXPECT_EQ(testkit::read_file(*load.moved_aside), "[{\"name\": broken");
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(load.notices.size(), 1u);
  EXPECT_NE(load.notices[0].find("已另存为 auto_targets.json.bad-"), std::string::npos);
  // The next save writes a new file beside the kept one.
  ASSERT_TRUE(tools::save_target_file(file, {}, {}).ok);
  EXPECT_EQ(testkit::read_file(*load.moved_aside), "[{\"name\": broken");
}

TEST(TargetFile, SaveIntoMissingFolderReportsTheFailure) {
  testkit::TempDir dir;
  auto r = tools::save_target_file(dir / "no" / "such" / "auto_targets.json", {}, {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.rfind("保存配置失败: ", 0), 0u);
}

}  // namespace
