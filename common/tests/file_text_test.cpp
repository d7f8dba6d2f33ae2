#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/system_error.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/tally.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FileText, WritesIntoNewFoldersAndReadsTheBytesBack) {
  testkit::TempDir tmp;
  const fs::path file = tmp.path() / common::utf8_path("新文件夹/深/表.json");
  const std::string bytes("a\0b\r\n中", 8);
  common::write_file_with_folders(file, bytes);
  EXPECT_EQ(common::read_file_text(file), bytes);
  common::write_file_with_folders(file, "x");
  EXPECT_EQ(common::read_file_text(file), "x");
  // Only the file itself is left: no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  EXPECT_EQ(common::read_file_text(tmp.path() / "none.json"), std::nullopt);
  EXPECT_EQ(common::read_file_text(tmp.path()), std::nullopt);
  // A folder where the file should be is a failed write, named in the message.
  try {
    common::write_file_with_folders(tmp.path() / common::utf8_path("新文件夹"), "x");
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("写入失败："), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("新文件夹"), std::string::npos);
  }
}

TEST(FileText, DefaultPathAndFileNameParts) {
  const fs::path fallback = "b.json";
  EXPECT_EQ(common::path_or(std::nullopt, fallback), fallback);
  EXPECT_EQ(common::path_or(fs::path(), fallback), fallback);
  EXPECT_EQ(common::path_or(fs::path("a.json"), fallback), fs::path("a.json"));

  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"军医所", "军医所"},
               {"a/b\\c", "a_b_c"},
               {"a :*?\"<>| b", "a_b"},
               {"  lead", "_lead"},
               {"tail\t\n", "tail_"},
               {"a\u3000b", "a_b"},
               {"", ""},
               {"x.y-z", "x.y-z"}};
  for (const auto& c : cases) EXPECT_EQ(common::file_name_part(c.in), c.out) << c.in;
}

// A write that fails is told in words, with the file's path, whatever the
// library's own text of the error says.
TEST(FileText, AFailedWriteSaysItsCauseInWordsWithThePath) {
  const fs::path file = common::utf8_path("/数据/settings.json");
  const struct {
    std::errc error;
    const char* cause;
  } cases[] = {{std::errc::permission_denied, "没有写入权限"},
               {std::errc::operation_not_permitted, "没有写入权限"},
               {std::errc::read_only_file_system, "磁盘为只读"},
               {std::errc::no_space_on_device, "磁盘空间已满"},
               {std::errc::no_such_file_or_directory, "文件夹不存在"},
               {std::errc::filename_too_long, "路径过长"},
               {std::errc::device_or_resource_busy, "文件正被其他程序占用"}};
  for (const auto& c : cases)
    EXPECT_EQ(common::write_failure_text(file, std::make_error_code(c.error)),
              std::string("无法写入 ") + common::path_utf8(file) + "（" + c.cause + "）")
        << c.cause;
  // Any other cause in the system's own words.
  const std::error_code other = std::make_error_code(std::errc::too_many_links);
  EXPECT_EQ(common::write_failure_text(file, other),
            "无法写入 " + common::path_utf8(file) + "（" + other.message() + "）");
  // What the one writer throws for a folder that is not there.
  testkit::TempDir tmp;
  const fs::path missing = tmp.path() / common::utf8_path("没有/settings.json");
  try {
    common::write_file_atomic(missing, "{}");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(common::write_failure_text(missing, e.code()),
              "无法写入 " + common::path_utf8(missing) + "（文件夹不存在）");
  }
}

// The system's own codes made with the UTF-8 category still compare as the
// system's: a caller asking for the kind of failure finds it.
TEST(SystemError, TheUtf8CategoryComparesAsTheSystemsOwn) {
#if defined(_WIN32)
  const int denied_code = 5;  // ERROR_ACCESS_DENIED
#else
  const int denied_code = EACCES;
#endif
  const std::error_code denied(denied_code, common::system_utf8_category());
  EXPECT_EQ(denied, std::errc::permission_denied);
  EXPECT_EQ(denied.default_error_condition(),
            std::error_code(denied_code, std::system_category()).default_error_condition());
  EXPECT_EQ(common::error_message(std::error_code(denied_code, std::system_category())), denied.message());
  EXPECT_FALSE(denied.message().empty());
  // A code of another kind is told as its own category tells it.
  EXPECT_EQ(common::error_message(std::make_error_code(std::errc::no_such_file_or_directory)),
            std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(OwnJsonFile, RefusesAByteOrderMarkLikeAnyBadText) {
  EXPECT_EQ(common::parse_own_json_file("{\"a\":1}").value()["a"], 1);
  EXPECT_FALSE(common::parse_own_json_file("\xEF\xBB\xBF{\"a\":1}"));
  EXPECT_FALSE(common::parse_own_json_file("{"));
  EXPECT_FALSE(common::parse_own_json_file(std::string(500, '[') + std::string(500, ']')));
}

TEST(Tally, MediansRoundingAndCounts) {
  EXPECT_EQ(common::median({3.0}), 3.0);
  EXPECT_EQ(common::median({5.0, 1.0, 3.0}), 3.0);
  EXPECT_EQ(common::median({4.0, 1.0, 2.0, 9.0}), 3.0);
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(common::median({big, big}), big);  // no overflow to infinity

  EXPECT_DOUBLE_EQ(common::round4(1.23456789), 1.2346);
  EXPECT_DOUBLE_EQ(common::round4(-1.23454), -1.2345);
  EXPECT_EQ(common::round4(-0.00004), -0.0);
  EXPECT_EQ(common::round4(big), big);
  // Near halves go by the value the double holds, not by a scaled product.
  const std::pair<double, double> near_halves[] = {{0.12345, 0.1235}, {0.04235, 0.0423},  {0.02675, 0.0267},
                                                   {0.00005, 0.0001}, {0.03005, 0.0301},  {0.01235, 0.0123},
                                                   {1.00005, 1.0001}, {-0.12345, -0.1235}};
  for (const auto& [v, rounded] : near_halves) EXPECT_EQ(common::round4(v), rounded) << v;
  // Two places the same way: 0.015 is a little below the half, 0.125 is the
  // half itself (to the even digit), 0.135 a little above it.
  const std::pair<double, double> two_places[] = {{0.015, 0.01}, {0.125, 0.12},   {0.135, 0.14},   {2.675, 2.67},
                                                  {0.575, 0.57}, {-0.015, -0.01}, {46.725, 46.73}, {0.5, 0.5}};
  for (const auto& [v, rounded] : two_places) EXPECT_EQ(common::round_places(v, 2), rounded) << v;
  // Exact halves go to the even digit at every place count, the sign kept;
  // values beyond every decimal digit stay whole and end at once.
  const struct {
    double v;
    int places;
    double rounded;
  } halves[] = {{0.5, 0, 0.0},
                {1.5, 0, 2.0},
                {2.5, 0, 2.0},
                {-2.5, 0, -2.0},
                {-0.5, 0, -0.0},
                {0.375, 2, 0.38},
                {-0.375, 2, -0.38},
                {0.03125, 4, 0.0312},
                {0.09375, 4, 0.0938},
                {1.005, 2, 1.0},
                {0.00025, 4, 0.0003},
                {-0.001, 2, -0.0},
                {1e15, 2, 1e15},
                {1e15 + 0.125, 2, 1e15 + 0.125},
                {-1e300, 4, -1e300},
                {1e300, 2, 1e300},
                {4503599627370497.0, 0, 4503599627370497.0}};
  for (const auto& c : halves) {
    const double got = common::round_places(c.v, c.places);
    EXPECT_EQ(got, c.rounded) << c.v << " at " << c.places;
    EXPECT_EQ(std::signbit(got), std::signbit(c.rounded)) << c.v << " at " << c.places;
  }
  for (int places : {0, 2, 4}) {
    EXPECT_TRUE(std::isnan(common::round_places(std::nan(""), places)));
    EXPECT_EQ(common::round_places(-std::numeric_limits<double>::infinity(), places),
              -std::numeric_limits<double>::infinity());
  }
  EXPECT_TRUE(std::isnan(common::round_places(std::nan(""), 2)));
  EXPECT_TRUE(std::isinf(common::round4(std::numeric_limits<double>::infinity())));

  using Json = nlohmann::ordered_json;
  const long long top = std::numeric_limits<long long>::max();
  const Json rec = {{"ok", 4},
                    {"text", "7"},
                    {"frac", 2.5},
                    {"top", top},
                    {"huge", 18446744073709551615ull},
                    {"yes", true},
                    {"no", false},
                    {"low", -3},
                    {"past", Json::parse("18446744073709551616")}};
  const std::pair<const char*, Json> counts[] = {
      {"ok", 5},
      {"missing", 1},
      {"text", 1},
      {"frac", 1},
      // True and false count as 1 and 0; a count goes on past 64 bits.
      {"yes", 2},
      {"no", 1},
      {"low", -2},
      {"top", 9223372036854775808ull},
      {"huge", 18446744073709551616.0},
      {"past", 18446744073709551616.0},
  };
  for (const auto& [key, want] : counts) {
    const Json got = common::next_count(rec, key);
    EXPECT_EQ(got, want) << key;
    EXPECT_EQ(got.is_number_float(), want.is_number_float()) << key;
  }
}

TEST(Tally, HitsAreCountedKeptAndReadBack) {
  using Json = nlohmann::ordered_json;
  Json table = Json::object();
  common::count_outcome(table["k"], true, common::FracPoint{0.123456, -0.5}, 3);
  common::count_outcome(table["k"], false, common::FracPoint{9, 9}, 3);
  common::count_outcome(table["k"], true, std::nullopt, 3);
  common::count_outcome(table["k"], true, common::FracPoint{std::nan(""), 0}, 3);
  EXPECT_EQ(table["k"].dump(), R"({"ok":3,"fail":1,"hits":[[0.1235,-0.5]]})");
  for (double x : {0.3, 0.2, 0.1}) common::count_outcome(table["k"], true, common::FracPoint{x, x}, 3);
  EXPECT_EQ(table["k"]["hits"].dump(), "[[0.3,0.3],[0.2,0.2],[0.1,0.1]]");
  EXPECT_EQ(common::median_hit(table, "k", true), (common::FracPoint{0.2, 0.2}));

  // A hand-edited record: wrong counts start again, bad hits are passed over.
  Json edited = Json::parse(R"({"k":{"ok":"x","hits":[[1,2],"no",[3],[5,"y"],[3,4]]},"s":7})");
  edited["k"]["hits"].push_back({std::numeric_limits<double>::infinity(), 1.0});
  EXPECT_EQ(common::median_hit(edited, "k", true), (common::FracPoint{2, 3}));
  EXPECT_EQ(common::median_hit(edited, "k", false), (common::FracPoint{3, 2}));
  EXPECT_EQ(common::median_hit(edited, "s", true), common::FracPoint{});
  EXPECT_EQ(common::median_hit(edited, "none", true), common::FracPoint{});
  const Json truths = Json::parse(R"({"k":{"hits":[[true,0.5],[false,true],[0,0.25]]}})");
  EXPECT_EQ(common::median_hit(truths, "k", true), (common::FracPoint{0, 0.5}));
  common::count_outcome(edited["s"], false, std::nullopt, 3);
  EXPECT_EQ(edited["s"].dump(), R"({"ok":0,"fail":1,"hits":[]})");
  edited["k"]["hits"] = 5;
  common::count_outcome(edited["k"], true, std::nullopt, 3);
  EXPECT_EQ(edited["k"].dump(), R"({"ok":1,"hits":[]})");
}

}  // namespace
