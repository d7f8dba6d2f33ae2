#include "borough_route/learned.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

using borough_route::Learned;
using nlohmann::ordered_json;

ordered_json file_of(const std::filesystem::path& p) { return ordered_json::parse(testkit::read_file(p)); }

TEST(LearnedOffset, PerComponentMedianOfTheHits) {
  struct Case {
    std::string hits;
    common::FracPoint offset;
  };
  const Case cases[] = {
      {"[[0.0, 0.01], [0.03, 0.02], [0.03, 0.0]]", {0.03, 0.01}},
      {"[[0.0, 0.0], [0.03, 0.02]]", {0.015, 0.01}},
      {"[[-0.03, 0.03]]", {-0.03, 0.03}},
      {"[]", {0, 0}},
      {"\"x\"", {0, 0}},
      {"[[1, \"a\"], [0.02, 0.04], 7]", {0.02, 0.04}},        // entries that are no number pair are passed over
      {"[[true, 0.5], [false, 0.25], [0, true]]", {0, 0.5}},  // true and false are 1 and 0
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    const auto file = dir.write("l.json", "{\"k\": {\"ok\": 1, \"fail\": 0, \"hits\": " + c.hits + "}}");
    const Learned l(file);
    const auto off = l.offset("k");
    EXPECT_NEAR(off.x, c.offset.x, 1e-12) << c.hits;
    EXPECT_NEAR(off.y, c.offset.y, 1e-12) << c.hits;
    EXPECT_EQ(l.offset("other"), (common::FracPoint{0, 0}));
  }
}

// An unreadable file is an empty table, left in place until the first
// record: that keeps it aside and writes the table. A file that reads is
// written over in place.
TEST(LearnedFile, UnreadableFilesAreAnEmptyTableAndKeptAside) {
  for (const std::string text : {"{ broken", "[1, 2]", "\xEF\xBB\xBF{\"k\": {}}", "\"text\"", ""}) {
    testkit::TempDir dir;
    const auto file = dir.write("l.json", text);
    Learned l(file);
    EXPECT_TRUE(l.data().empty()) << text;
    EXPECT_EQ(testkit::read_file(file), text) << "untouched until a record";
    l.record("仓库", true, common::FracPoint{0.01, 0.0});
    const auto doc = file_of(file);
    EXPECT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc["仓库"]["ok"], 1);
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("l.json.bad-", 0) == 0) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << text;
    EXPECT_EQ(testkit::read_file(aside.front()), text);
    l.record("仓库", true);
    EXPECT_EQ(file_of(file)["仓库"]["ok"], 2);
  }
  testkit::TempDir dir;
  const auto file = dir.write("l.json", "{\"k\": {\"ok\": 1, \"fail\": 0, \"hits\": []}}");
  Learned l(file);
  l.record("k", false, std::nullopt, "x");
  EXPECT_EQ(file_of(file)["k"]["fail"], 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
      << "a file that reads is not kept aside";
}

TEST(LearnedRecord, CountsHitsAndTheLastFailure) {
  testkit::TempDir dir;
  const auto file = dir / "KelmOCR_Torvik/town_learned.json";
  Learned l(file);
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
  l.record("军医所", true, common::FracPoint{0.123456, 0.03});
  EXPECT_EQ(
      testkit::read_file(file),
      "{\n \"军医所\": {\n  \"ok\": 1,\n  \"fail\": 0,\n  \"hits\": [\n   [\n    0.1235,\n    0.03\n   ]\n  ]\n }\n}");
  l.record("军医所", true);
  l.record("军医所", false, common::FracPoint{0.5, 0.5}, "截图失败");
  l.record("军医所", true, common::FracPoint{0.0, 0.0});
  auto rec = file_of(file)["军医所"];
  EXPECT_EQ(rec["ok"], 3);
  EXPECT_EQ(rec["fail"], 1);
  EXPECT_EQ(rec["hits"].size(), 2u);
  EXPECT_EQ(rec["last_fail"], "截图失败");
  l.record("军医所", false);
  EXPECT_EQ(file_of(file)["军医所"]["last_fail"], "");
  // The table is read once: the file read back gives the same table.
  EXPECT_EQ(Learned(file).data(), l.data());
}

// A stored count goes on as whole numbers add: true is 1, and past 64 bits
// a count is still one.
TEST(LearnedRecord, StoredCountsAddAsWholeNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      {"true", "2"},
      {"false", "1"},
      {"9223372036854775807", "9223372036854775808"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"\"7\"", "1"},
  };
  for (const auto& [stored, counted] : cases) {
    testkit::TempDir dir;
    const auto file = dir.write("l.json", "{\"k\": {\"ok\": " + stored + ", \"fail\": " + stored + ", \"hits\": []}}");
    Learned l(file);
    l.record("k", true);
    l.record("k", false);
    const auto rec = file_of(file)["k"];
    EXPECT_EQ(rec["ok"].dump(), counted) << stored;
    EXPECT_EQ(rec["fail"].dump(), counted) << stored;
  }
}

TEST(LearnedRecord, KeepsTheLastTenHitsInOrder) {
  testkit::TempDir dir;
  Learned l(dir / "l.json");
  for (int i = 0; i < 11; ++i) l.record("k", true, common::FracPoint{i / 100.0, 0.0});
  const auto hits = l.data().at("k").at("hits");
  ASSERT_EQ(hits.size(), 10u);
  EXPECT_DOUBLE_EQ(hits.front()[0].get<double>(), 0.01);
  EXPECT_DOUBLE_EQ(hits.back()[0].get<double>(), 0.10);
  EXPECT_EQ(l.data().at("k").at("ok"), 11);
}

TEST(LearnedRecord, AWriteThatFailsIsDroppedAndTheCountsStillRise) {
  testkit::TempDir dir;
  dir.write("blocker", "a file where the folder should be");
  Learned l(dir / "blocker/town_learned.json");
  l.record("k", true, common::FracPoint{0.03, 0.0});
  l.record("k", false, std::nullopt, "回到起点失败");
  EXPECT_EQ(l.data().at("k").at("ok"), 1);
  EXPECT_EQ(l.data().at("k").at("fail"), 1);
  EXPECT_DOUBLE_EQ(l.offset("k").x, 0.03);
}

TEST(LearnedPath, UnderLocalAppDataOrTheHomeFolder) {
  testkit::TempDir dir;
  {
    testkit::ScopedEnv local("LOCALAPPDATA", common::path_utf8(dir.path() / common::utf8_path("本地")));
    EXPECT_EQ(borough_route::default_learned_path(),
              dir.path() / common::utf8_path("本地") / "KelmOCR_Torvik" / "town_learned.json");
    EXPECT_EQ(Learned().path(), borough_route::default_learned_path());
  }
  testkit::ScopedEnv empty("LOCALAPPDATA", std::string());
#if defined(_WIN32)
  testkit::ScopedEnv home("USERPROFILE", common::path_utf8(dir / "home"));
#else
  testkit::ScopedEnv home("HOME", common::path_utf8(dir / "home"));
#endif
  EXPECT_EQ(borough_route::default_learned_path(), dir / "home" / "KelmOCR_Torvik" / "town_learned.json");
}

}  // namespace
