#include "tap_recipes/learned.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tap_recipes {
namespace {

using Json = nlohmann::ordered_json;

TEST(FlowLearned, MediansCountsAndKeptHits) {
  testkit::TempDir dir;
  Learned l(dir / "l.json");
  EXPECT_EQ(l.offset("f/s"), (common::FracPoint{0.0, 0.0}));
  l.record("f/s", true, common::FracPoint{0.01, 0.02});
  l.record("f/s", true, common::FracPoint{0.03, -0.01});
  EXPECT_NEAR(l.offset("f/s").x, 0.02, 1e-12);
  EXPECT_NEAR(l.offset("f/s").y, 0.005, 1e-12);
  l.record("g", true, common::FracPoint{0.01, 0});
  l.record("g", true, common::FracPoint{0.03, 0});
  l.record("g", true, common::FracPoint{0.02, 0});
  EXPECT_NEAR(l.offset("g").x, 0.02, 1e-12);
  l.record("h", true);
  l.record("h", false, common::FracPoint{0.1, 0.1});
  EXPECT_EQ(l.data().at("h").at("ok"), 1);
  EXPECT_EQ(l.data().at("h").at("fail"), 1);
  EXPECT_TRUE(l.data().at("h").at("hits").empty());
  for (int i = 0; i < 11; ++i) l.record("k", true, common::FracPoint{i / 100.0, 0});
  EXPECT_EQ(l.data().at("k").at("hits").size(), 10u);
  EXPECT_EQ(l.data().at("k").at("hits").at(0).at(0), 0.01);
  l.record("r", true, common::FracPoint{0.012345, -0.00876});
  EXPECT_EQ(l.data().at("r").at("hits").at(0), Json({0.0123, -0.0088}));
  // The file holds what memory holds, keys in order ok, fail, hits.
  const std::string text = testkit::read_file(dir / "l.json");
  const Json disk = Json::parse(text);
  EXPECT_EQ(disk, l.data());
  EXPECT_EQ(text, disk.dump(1));  // one-space indent, characters as themselves
  EXPECT_EQ(disk["h"].begin().key(), "ok");
  EXPECT_EQ(Learned(dir / "l.json").offset("f/s"), l.offset("f/s"));
}

// A stored true or false is the number 1 or 0, in a hit and in a count;
// past 64 bits a count is still a number.
TEST(FlowLearned, StoredTruthsAndLongCountsReadAsNumbers) {
  testkit::TempDir dir;
  const auto file = dir.write(
      "l.json",
      R"({"f/s": {"ok": true, "fail": 18446744073709551616, "hits": [[true, 0.5], [false, 0.25], [0, true]]}})");
  Learned l(file);
  EXPECT_EQ(l.offset("f/s"), (common::FracPoint{0, 0.5}));
  l.record("f/s", true);
  l.record("f/s", false);
  const Json disk = Json::parse(testkit::read_file(file));
  EXPECT_EQ(disk["f/s"]["ok"].dump(), "2");
  EXPECT_EQ(disk["f/s"]["fail"].dump(), "1.8446744073709552e+19");
}

// Every record writes the store's whole table: a second store over the one
// file writes over the steps the first one learned, and each store's table in
// memory stays its own.
TEST(FlowLearned, EachRecordWritesTheStoresWholeTable) {
  testkit::TempDir dir;
  Learned a(dir / "l.json");
  Learned b(dir / "l.json");
  a.record("flow/a", true, common::FracPoint{0.01, 0.0});
  b.record("flow/b", true, common::FracPoint{0.02, 0.0});
  Json disk = Json::parse(testkit::read_file(dir / "l.json"));
  EXPECT_EQ(disk, b.data()) << disk.dump();
  EXPECT_FALSE(disk.contains("flow/a"));
  a.record("flow/a", false);
  disk = Json::parse(testkit::read_file(dir / "l.json"));
  EXPECT_EQ(disk, a.data()) << disk.dump();
  EXPECT_EQ(disk["flow/a"]["ok"], 1);
  EXPECT_EQ(disk["flow/a"]["fail"], 1);
  EXPECT_FALSE(a.data().contains("flow/b"));
}

// A file that cannot be read is an empty store, left in place until the
// first record: that keeps it aside and writes the store's table.
TEST(FlowLearned, UnreadableFileIsKeptAsideNotOverwritten) {
  testkit::TempDir dir;
  const auto file = dir.write("l.json", "{\"flow/a\": {\"ok\": 3, \"fa");
  Learned l(file);
  EXPECT_TRUE(l.data().empty());
  EXPECT_EQ(testkit::read_file(file), "{\"flow/a\": {\"ok\": 3, \"fa") << "untouched until a record";
  l.record("x", true, common::FracPoint{0.01, 0});
  EXPECT_EQ(Json::parse(testkit::read_file(file)), l.data());
  auto aside = [&] {
    std::vector<std::string> texts;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".bad-") != std::string::npos)
        texts.push_back(testkit::read_file(e.path()));
    return texts;
  };
  EXPECT_EQ(aside(), std::vector<std::string>{"{\"flow/a\": {\"ok\": 3, \"fa"});
  // Once the table is written, later records write over the file.
  dir.write("l.json", "[1,2");
  l.record("x", false);
  EXPECT_EQ(Json::parse(testkit::read_file(file)), l.data());
  EXPECT_EQ(aside().size(), 1u);
  // A file that reads is no file kept aside.
  const auto good = dir.write("g.json", "{\"flow/g\": {\"ok\": 1, \"fail\": 0, \"hits\": []}}");
  Learned g(good);
  g.record("flow/g", true);
  EXPECT_EQ(Json::parse(testkit::read_file(good))["flow/g"]["ok"], 2);
  EXPECT_EQ(aside().size(), 1u);
}

TEST(FlowLearned, DefaultPathAndUnwritableFolder) {
  testkit::TempDir dir;
  {
    testkit::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    EXPECT_EQ(_learn_path(), dir.path() / "KelmOCR_Torvik" / "flow_learned.json");
  }
  {
    testkit::ScopedEnv env("LOCALAPPDATA", std::string());
    testkit::ScopedEnv home("HOME", (dir / "home").string());
    EXPECT_EQ(_learn_path(), dir / "home" / "KelmOCR_Torvik" / "flow_learned.json");
  }
  dir.write("blocker", "a file where a folder should be");
  Learned l(dir / "blocker" / "sub" / "l.json");
  l.record("k", true, common::FracPoint{0.05, 0});
  EXPECT_NEAR(l.offset("k").x, 0.05, 1e-12);
}

}  // namespace
}  // namespace tap_recipes
