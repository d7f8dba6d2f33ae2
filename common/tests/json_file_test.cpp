#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/file_text.h"
#include "common/json_file.h"
#include "common/paths.h"
#include "testing/temp_dir.h"

namespace common {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> folder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(common::path_utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveJson, WritesChineseAsItselfWithTwoSpaces) {
  testkit::TempDir dir;
  const fs::path target = dir.path() / common::utf8_path("设置.json");
  nlohmann::ordered_json data = {{"名字", "托管"}, {"a", {1, 2}}};
  save_json(common::path_utf8(target), data);
  EXPECT_EQ(read_all(target), "{\n  \"名字\": \"托管\",\n  \"a\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"设置.json"});
}

TEST(SaveJson, ReplacesAnExistingFileAndLeavesNoTemporary) {
  testkit::TempDir dir;
  const fs::path target = dir.path() / "settings.json";
  save_json(common::path_utf8(target), {{"v", 1}});
  save_json(common::path_utf8(target), {{"v", 2}});
  EXPECT_EQ(nlohmann::json::parse(read_all(target))["v"], 2);
  EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(SaveJson, UnwritableDataKeepsTheOldFile) {
  testkit::TempDir dir;
  const fs::path target = dir.path() / "settings.json";
  save_json(common::path_utf8(target), {{"v", 1}});
  const std::string before = read_all(target);
  EXPECT_ANY_THROW(save_json(common::path_utf8(target), {{"bad", std::string("\xff\xfe")}}));
  EXPECT_EQ(read_all(target), before);
  EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"settings.json"});
}

// A number JSON has no form for would be written as null and read back as
// another value: the save fails, naming it, and the old file stays.
TEST(SaveJson, ANumberJsonCannotHoldKeepsTheOldFileAndIsNamed) {
  testkit::TempDir dir;
  const fs::path target = dir.path() / "settings.json";
  save_json(common::path_utf8(target), {{"v", 1}});
  const std::string before = read_all(target);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    nlohmann::ordered_json data;
    const char* error;
  };
  const Case cases[] = {
      {{{"v", inf}}, "JSON 无法表示非有限的数值: /v = inf"},
      {{{"a", {1.5, {{"b/c~", -inf}}}}}, "JSON 无法表示非有限的数值: /a/1/b~1c~0 = -inf"},
      {{{"ok", 2.0}, {"x", {{"y", std::nan("")}}}, {"z", inf}}, "JSON 无法表示非有限的数值: /x/y = nan"},
      {nlohmann::ordered_json(inf), "JSON 无法表示非有限的数值: / = inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      save_json(common::path_utf8(target), c.data);
      ADD_FAILURE() << "saved";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(read_all(target), before);
    EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"settings.json"});
  }
  // The largest and the smallest doubles are numbers JSON holds.
  const nlohmann::ordered_json edge = {{"max", std::numeric_limits<double>::max()},
                                       {"min", -std::numeric_limits<double>::max()},
                                       {"tiny", std::numeric_limits<double>::denorm_min()}};
  save_json(common::path_utf8(target), edge);
  EXPECT_EQ(nlohmann::ordered_json::parse(read_all(target)), edge);
}

TEST(SaveJson, FailedRenameRemovesTheTemporary) {
  testkit::TempDir dir;
  // A folder in the target's place cannot be replaced by a file.
  const fs::path target = dir.path() / "settings.json";
  fs::create_directory(target);
  fs::create_directory(target / "inside");
  EXPECT_ANY_THROW(save_json(common::path_utf8(target), {{"v", 1}}));
  EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"settings.json"});
  EXPECT_TRUE(fs::is_directory(target));
}

TEST(SaveJson, MissingFolderThrows) {
  testkit::TempDir dir;
  EXPECT_ANY_THROW(save_json(common::path_utf8(dir.path() / "none" / "x.json"), {{"v", 1}}));
}

TEST(SaveJson, ReadersSeeOldOrNewCompleteContent) {
  testkit::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  const std::string big_a(20000, 'a');
  const std::string big_b(30000, 'b');
  save_json(common::path_utf8(target), {{"v", big_a}});
  std::atomic<bool> done{false};
  std::string write_error;
  std::thread writer([&] {
    try {
      for (int i = 0; i < 40; ++i) save_json(common::path_utf8(target), {{"v", i % 2 ? big_a : big_b}});
    } catch (const std::exception& e) {
      write_error = e.what();
    }
    done = true;
  });
  // The program's own reader, which on Windows meets the writer's rename.
  int reads = 0, bad = 0;
  while (!done || reads == 0) {
    const auto text = common::read_file_text(target);
    const auto doc = nlohmann::json::parse(text.value_or(""), nullptr, false);
    bad += !(doc.is_object() && (doc["v"] == big_a || doc["v"] == big_b));
    ++reads;
  }
  writer.join();
  EXPECT_EQ(write_error, "");
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace common
