#include "borough_route/routes.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "common/image_io.h"
#include "common/paths.h"
#include "testing/temp_dir.h"
#include "town_frames.h"

namespace {

using borough_route::load_reference;
using borough_route::load_routes;
using borough_route::parse_routes;
using borough_route::save_reference;
using borough_route::save_route;
using nlohmann::ordered_json;

TEST(ParseRoutes, OnlyTheBuildingsMapOfAReadableFile) {
  struct Case {
    std::string text;
    size_t buildings;
  };
  const Case cases[] = {
      {R"({"buildings": {"兵营": [1, 2], "医院": {}}})", 2},
      {R"({"version": 3, "buildings": {"仓库": {"tap": [0.5, 0.5]}}})", 1},
      {R"({"buildings": []})", 0},
      {R"({"version": 1})", 0},
      {R"([1, 2])", 0},
      {"{\"buildings\": {\"a\": 1}", 0},
      {"\xEF\xBB\xBF{\"buildings\": {\"a\": {}}}", 0},                    // a byte-order mark is no JSON
      {"{\"buildings\": {\"\xff\": {}}}", 0},                             // not UTF-8
      {"{\"buildings\": {\"a\": " + std::string(100000, '[') + "}}", 0},  // too deep to walk: unreadable
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_routes(c.text).size(), c.buildings) << c.text.substr(0, 40);
}

TEST(LoadRoutes, AMissingFileOrAFolderIsNoRoutes) {
  testkit::TempDir dir;
  EXPECT_TRUE(load_routes(dir / "none.json").empty());
  EXPECT_TRUE(load_routes(dir.path()).empty());
  const auto file = dir.write("r.json", R"({"buildings": {"军医所": {"anchor": "盾兵", "tap": [0.4, 0.5]}}})");
  EXPECT_EQ(load_routes(file)["军医所"]["anchor"], "盾兵");
}

TEST(SaveRoute, CreatesTheFileWithVersionAndTheRoute) {
  testkit::TempDir dir;
  const auto file = dir / "deep/er/town_buildings.json";
  save_route("仓库", ordered_json{{"tap", {0.5, 0.4}}}, file);
  EXPECT_EQ(testkit::read_file(file),
            "{\n  \"version\": 1,\n  \"buildings\": {\n    \"仓库\": {\n      \"tap\": [\n        0.5,\n        0.4\n"
            "      ]\n    }\n  }\n}");
  EXPECT_EQ(load_routes(file)["仓库"]["tap"][0], 0.5);
}

TEST(SaveRoute, KeepsVersionOrderAndReplacesInPlace) {
  testkit::TempDir dir;
  const auto file = dir.write("t.json", R"({"version": 3, "buildings": {"b": {"tap": [1, 1]}, "a": {"tap": [2, 2]}}})");
  save_route("b", ordered_json{{"tap", {3, 3}}}, file);
  save_route("c", ordered_json{{"tap", {4, 4}}}, file);
  const auto doc = ordered_json::parse(testkit::read_file(file));
  EXPECT_EQ(doc["version"], 3);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc["buildings"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(doc["buildings"]["b"]["tap"][0], 3);
}

TEST(SaveRoute, AnUnreadableFileIsReplacedAWrongShapeIsRefused) {
  testkit::TempDir dir;
  for (const std::string bad : {"{ not json", "\xEF\xBB\xBF{}", "{\"x\": \"\xff\"}"}) {
    const auto file = dir.write("bad.json", bad);
    save_route("军医所", ordered_json{{"tap", {0.1, 0.2}}}, file);
    const auto doc = ordered_json::parse(testkit::read_file(file));
    EXPECT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["buildings"].size(), 1u);
  }
  const auto array_file = dir.write("arr.json", "[1]");
  EXPECT_THROW(save_route("a", ordered_json::object(), array_file), std::runtime_error);
  EXPECT_EQ(testkit::read_file(array_file), "[1]");
  const auto map_file = dir.write("map.json", R"({"buildings": 5})");
  EXPECT_THROW(save_route("a", ordered_json::object(), map_file), std::runtime_error);
}

TEST(ReferenceFileName, RunsOfSpecialCharactersBecomeOneUnderscore) {
  struct Case {
    std::string key, file;
  };
  const Case cases[] = {
      {"仓库", "仓库.png"},
      {"a b/c", "a_b_c.png"},
      {"x :: y", "x_y.png"},
      {"a\\b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h.png"},
      {"军\u3000医所", "军_医所.png"},
      {"炼晶实验室", "炼晶实验室.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(borough_route::reference_file_name(c.key), c.file) << c.key;
}

TEST(SaveReference, StoresAGreyAlignedPictureAndItsRelativePath) {
  testkit::TempDir dir;
  const auto ref_dir = dir.path() / common::utf8_path("参考");
  const cv::Mat frame(1920, 1080, CV_8UC3, cv::Scalar(10, 200, 30));
  EXPECT_EQ(save_reference("仓库", frame, ref_dir), "town_ref/仓库.png");
  // Read wide: cv::imread's narrow path cannot name it on Windows.
  const cv::Mat back =
      common::read_image(ref_dir / common::utf8_path("仓库.png"), cv::IMREAD_UNCHANGED).value_or(cv::Mat());
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.type(), CV_8UC1);
  EXPECT_EQ(back.size(), cv::Size(540, 960));
  // Keys that differ only in special characters share a file.
  EXPECT_EQ(save_reference("a b", frame, ref_dir), "town_ref/a_b.png");
  EXPECT_EQ(save_reference("a::b", cv::Mat(100, 100, CV_8UC1, cv::Scalar(7)), ref_dir), "town_ref/a_b.png");
  EXPECT_EQ(common::read_image(ref_dir / "a_b.png", cv::IMREAD_UNCHANGED).value_or(cv::Mat()).size(),
            cv::Size(540, 540));
}

TEST(LoadReference, GreyPictureOrNone) {
  testkit::TempDir dir;
  const auto ref_dir = dir / "refs";
  std::filesystem::create_directories(ref_dir);
  cv::imwrite(common::path_utf8(ref_dir / "colour.png"), town_test::view(town_test::canvas()));
  dir.write("refs/broken.png", "not a picture");
  const auto with = [](const std::string& ref) { return nlohmann::json{{"reference", ref}, {"tap", {0.5, 0.5}}}; };

  const auto grey = load_reference(with("town_ref/colour.png"), ref_dir);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->type(), CV_8UC1);
  EXPECT_EQ(grey->size(), cv::Size(540, 960));

  EXPECT_FALSE(load_reference(nlohmann::json{{"tap", {0.5, 0.5}}}, ref_dir));
  EXPECT_FALSE(load_reference(with("town_ref/missing.png"), ref_dir));
  EXPECT_FALSE(load_reference(with("town_ref/broken.png"), ref_dir));
  EXPECT_FALSE(load_reference(with(""), ref_dir));
  // Without a folder of its own the stored path is read under the assets folder,
  // and never outside it.
  EXPECT_FALSE(load_reference(with("../../../../etc/passwd")));
  EXPECT_FALSE(load_reference(with(common::path_utf8(ref_dir / "colour.png"))));
}

}  // namespace
