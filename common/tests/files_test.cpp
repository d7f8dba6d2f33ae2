#include <fstream>
#include <string>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "common/atomic_file.h"
#include "common/image_io.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "testing/temp_dir.h"

namespace {

TEST(Utf8Paths, ChineseFolderNamesRoundTripAndReachTheFile) {
  testkit::TempDir tmp;
  const std::string name = "模拟器/MuMu 12/设备.txt";
  const auto p = tmp.path() / common::utf8_path(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << "x";
  EXPECT_TRUE(std::filesystem::is_regular_file(common::utf8_path(common::path_utf8(tmp.path()) + "/" + name)));
  EXPECT_EQ(common::path_utf8(common::utf8_path(name)), name);
  EXPECT_EQ(common::path_utf8(p.filename()), "设备.txt");
  EXPECT_EQ(common::path_utf8(p.parent_path().parent_path().filename()), "模拟器");
}

TEST(ReadImage, DecodesFromUnicodePathsAndRefusesWhatIsNoPicture) {
  testkit::TempDir tmp;
  cv::Mat img(6, 8, CV_8UC3, cv::Scalar(10, 20, 30));
  std::vector<unsigned char> png;
  cv::imencode(".png", img, png);
  const auto good = tmp.path() / common::utf8_path("截图.png");
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  auto back = common::read_image(good);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), img.size());
  EXPECT_EQ(back->at<cv::Vec3b>(2, 3), cv::Vec3b(10, 20, 30));
  auto grey = common::read_image(good, cv::IMREAD_GRAYSCALE);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->channels(), 1);

  const auto text = tmp.path() / "note.png";
  std::ofstream(text) << "not a picture";
  const auto empty = tmp.path() / "empty.png";
  std::ofstream{empty};
  EXPECT_FALSE(common::read_image(tmp.path() / common::utf8_path("缺失.png")));
  EXPECT_FALSE(common::read_image(text));
  EXPECT_FALSE(common::read_image(empty));
  EXPECT_FALSE(common::read_image(tmp.path()));
}

TEST(ParseJson, RefusesDeepDocumentsAndBadTextWithoutThrowing) {
  struct Case {
    std::string text;
    bool ok;
    bool deep = false;  // refused for its nesting, which its reader names
  };
  const Case cases[] = {
      {R"({"a": [1, {"b": "[[[["}]})", true},  // brackets inside strings do not count
      {std::string(200, '[') + std::string(200, ']'), true},
      {std::string(201, '[') + std::string(201, ']'), false, true},
      {"{\"a\": " + std::string(200, '[') + std::string(200, ']') + "}", false, true},
      {std::string(100000, '['), false, true},
      {"{\"a\": \"\\\"[[\"}", true},
      {"", false},
      {"{\"a\": 1", false},
      {"[1e400]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::parse_json(c.text).has_value(), c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(common::parse_json<nlohmann::ordered_json>(c.text).has_value(), c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(common::json_too_deep(c.text), c.deep) << c.text.substr(0, 40);
  }
  EXPECT_EQ(common::json_depth_words(), "嵌套超过 200 层");
  EXPECT_EQ(common::parse_json("[[1]]", 1), std::nullopt);
  EXPECT_EQ(common::json_text_depth("[{}, [[]]]"), 3);
}

std::string object_of(std::size_t members, const std::string& tail = "") {
  std::string text = "{";
  for (std::size_t i = 0; i < members; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + tail + "}";
}

TEST(ParseJson, ObjectsAreBuiltAsNlohmannBuildsThemOfAnySize) {
  // A repeated key keeps its first place and its last value, in both kinds.
  const std::string repeated = R"({"b": 1, "a": {"x": [1, 2.5, null, true, "字"]}, "b": 3, "c": {}})";
  EXPECT_EQ(common::parse_json<nlohmann::ordered_json>(repeated)->dump(),
            nlohmann::ordered_json::parse(repeated).dump());
  EXPECT_EQ(*common::parse_json(repeated), nlohmann::json::parse(repeated));
  EXPECT_EQ(common::parse_json<nlohmann::ordered_json>(repeated)->begin().key(), "b");

  // A valid file is read whatever number of members an object has, also deep
  // inside, in both kinds, in file order.
  constexpr std::size_t many = 100000;
  const std::string full = object_of(many, ",\"k7\":\"again\"");
  for (const std::string& text : {full, "[1, {\"a\": " + full + "}]"}) {
    const auto doc = common::parse_json<nlohmann::ordered_json>(text);
    ASSERT_TRUE(doc);
    const nlohmann::ordered_json& obj = doc->is_array() ? (*doc)[1]["a"] : *doc;
    EXPECT_EQ(obj.size(), many);
    EXPECT_EQ(obj["k7"], "again");
    EXPECT_EQ(std::next(obj.begin(), 7).key(), "k7");
    EXPECT_EQ(std::prev(obj.end()).key(), "k" + std::to_string(many - 1));
    const auto sorted = common::parse_json(text);
    ASSERT_TRUE(sorted);
    EXPECT_EQ((sorted->is_array() ? (*sorted)[1]["a"] : *sorted).size(), many);
  }
  std::string long_array = "[0";
  for (std::size_t i = 1; i < many; ++i) long_array += ",0";
  EXPECT_EQ(common::parse_json<nlohmann::ordered_json>(long_array + "]")->size(), many);
}

TEST(ParseJson, DepthOfParsedValuesIsCheckedWithoutRecursion) {
  nlohmann::json deep = 1;
  for (int i = 0; i < 300; ++i) deep = nlohmann::json::array({std::move(deep)});
  EXPECT_FALSE(common::json_within_depth(deep));
  EXPECT_TRUE(common::json_within_depth(deep, 300));
  EXPECT_TRUE(common::json_within_depth(nlohmann::json(5), 0));
  EXPECT_TRUE(common::json_within_depth(nlohmann::json::parse(R"({"a": {"b": [1]}})"), 3));
  EXPECT_FALSE(common::json_within_depth(nlohmann::json::parse(R"({"a": {"b": [1]}})"), 2));
}

}  // namespace

namespace {

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaryFile) {
  testkit::TempDir tmp;
  const auto p = tmp.path() / common::utf8_path("状态.json");
  common::write_file_atomic(p, "first");
  common::write_file_atomic(p, "second, longer");
  EXPECT_EQ(testkit::read_file(p), "second, longer");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
  // A folder that does not exist: nothing written, nothing left behind.
  const auto missing = tmp.path() / common::utf8_path("无/a.json");
  EXPECT_THROW(common::write_file_atomic(missing, "x"), std::filesystem::filesystem_error);
  EXPECT_FALSE(common::try_write_file_atomic(missing, "x"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

// Each way a write can fail, through a name of its own (nothing left) and
// through a fixed name (left with what it got, emptied by the next write).
TEST(AtomicFile, AFixedTemporaryFileOutlivesAFailureAndIsEmptiedByTheNextWrite) {
  struct Case {
    const char* name;
    bool fixed;
    bool refused;      // the replace fails, else the content's making does
    std::string left;  // the temporary file afterwards; "-" when none
  } cases[] = {
      {"own name, making fails", false, false, "-"},
      {"own name, replace refused", false, true, "-"},
      {"fixed name, making fails", true, false, "made so far"},
      {"fixed name, replace refused", true, true, "made so far, and the rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir tmp;
    const auto p = tmp.path() / common::utf8_path("状态.json");
    const auto temp = tmp.path() / common::utf8_path("状态.json.tmp");
    const common::AtomicTemp how{c.fixed ? ".tmp" : ""};
    common::write_file_atomic(p, "old", how);
    if (c.refused) {
      std::filesystem::rename(p, tmp.path() / "old");
      std::filesystem::create_directories(p / "held");
    }
    EXPECT_THROW(common::write_file_atomic(
                     p,
                     [&](std::string& out) {
                       out = "made so far";
                       if (!c.refused) throw std::runtime_error("no JSON form");
                       out += ", and the rest";
                     },
                     how),
                 std::exception);
    EXPECT_EQ(std::filesystem::exists(temp) ? testkit::read_file(temp) : "-", c.left);
    if (c.refused) {
      std::filesystem::remove_all(p);
      std::filesystem::rename(tmp.path() / "old", p);
    }
    EXPECT_EQ(testkit::read_file(p), "old");
    // The next write: whole, and nothing beside the file but the moved-away one.
    common::write_file_atomic(p, "new", how);
    EXPECT_EQ(testkit::read_file(p), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
  }
}

TEST(AtomicFile, TemporaryNamesLeadBackToTheirTarget) {
  EXPECT_EQ(common::atomic_write_target("a.png.tmp-3f2a-7"), "a.png");
  EXPECT_EQ(common::atomic_write_target("状态.json.tmp-0-0"), "状态.json");
  for (const char* other : {"a.png", ".tmp-3f-7", "a.png.tmp-3F-7", "a.png.tmp-3f", "a.png.tmp--7", "a.png.tmp-3f-"})
    EXPECT_FALSE(common::atomic_write_target(other)) << other;
}

}  // namespace
