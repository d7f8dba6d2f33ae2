#include "tap_recipes/flows.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "common/image_io.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace tap_recipes {
namespace {

using Json = nlohmann::ordered_json;

TEST(FlowFile, UnusableTextsGiveNoFlows) {
  for (const char* text : {"", "[]", "{\"version\":1}", "{\"flows\":[1]}", "{\"flows\":\"x\"}", "not json",
                           "\xEF\xBB\xBF{\"flows\":{\"a\":{}}}"})
    EXPECT_TRUE(parse_flows(text).empty()) << text;
  EXPECT_EQ(parse_flows(R"({"flows":{"日常":{"steps":{}}}})").size(), 1u);
  EXPECT_TRUE(load_flows(std::filesystem::path("/nonexistent/flows.json")).empty());
}

TEST(FlowFile, SavingKeepsRecordingOrderVersionAndTextForm) {
  testkit::TempDir dir;
  const auto file = dir.path() / "deep" / "flows.json";
  save_step("日常", "b", Json{{"tap", {0.1, 0.2}}}, file);
  save_step("日常", "a", Json{{"tap", {0.3, 0.4}}}, file);
  save_step("日常", "b", Json{{"tap", {0.5, 0.6}}}, file);
  const std::string text = testkit::read_file(file);
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc.begin().key(), "version");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["flows"]["日常"]["order"], Json({"b", "a"}));
  EXPECT_EQ(doc["flows"]["日常"]["steps"]["b"]["tap"], Json({0.5, 0.6}));
  EXPECT_NE(text.find("日常"), std::string::npos);  // not escaped
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text, doc.dump(2));  // two-space indent, one item a line, ": " after keys
  EXPECT_EQ(load_flows(file)["日常"]["steps"].size(), 2u);

  dir.write("v2.json", R"({"version":2,"flows":{}})");
  save_step("f", "s", Json::object(), dir / "v2.json");
  EXPECT_EQ(Json::parse(testkit::read_file(dir / "v2.json"))["version"], 2);

  dir.write("bad.json", R"({"flows":{"f":[]}})");
  EXPECT_THROW(save_step("f", "s", Json::object(), dir / "bad.json"), std::runtime_error);
  EXPECT_EQ(testkit::read_file(dir / "bad.json"), R"({"flows":{"f":[]}})");
}

TEST(FlowFile, SafeNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"领取 奖励/1", "领取_奖励_1"},  {"a / b", "a_b"},   {"a:b*c?d", "a_b_c_d"},      {" lead", "_lead"}, {"", ""},
      {"全角\u3000空格", "全角_空格"}, {"x<>|\"y", "x_y"}, {"keep-this.", "keep-this."}};
  for (const auto& [in, want] : cases) EXPECT_EQ(safe_name(in), want) << in;
}

TEST(FlowFile, TemplateCutAndRefusedPaths) {
  testkit::TempDir dir;
  common::Frame f = testkit::blank(1280, 720, {10, 20, 30});
  const std::string rel = save_template("日常", "领取 奖励", f, {0.1, 0.2, 0.3, 0.4}, dir.path());
  EXPECT_EQ(rel, "日常/领取_奖励.png");
  const auto img = common::read_image(dir.path() / common::utf8_path("日常") / common::utf8_path("领取_奖励.png"));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->cols, 256);
  EXPECT_EQ(img->rows, 144);
  // The flow's folder is named as safely as the picture.
  EXPECT_EQ(save_template("每日 任务", "领取", f, {0.1, 0.2, 0.3, 0.4}, dir.path()), "每日_任务/领取.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / common::utf8_path("每日_任务/领取.png")));
  EXPECT_THROW(save_template("x", "y", f, {0.2, 0.1, 0.2, 0.4}, dir.path()), std::invalid_argument);
  EXPECT_THROW(save_template("x", "y", f, {0.1, 0.2001, 0.3, 0.2002}, dir.path()), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));

  EXPECT_EQ(template_file(Json{{"template", "日常/领取_奖励.png"}}, dir.path()),
            dir.path() / common::utf8_path("日常/领取_奖励.png"));
  for (const char* bad : {"", "/etc/passwd", "../outside.png", "a/../../b.png", "a/../b.png"})
    EXPECT_FALSE(template_file(Json{{"template", bad}}, dir.path())) << bad;
  EXPECT_FALSE(template_file(Json{{"template", 3}}, dir.path()));
  EXPECT_FALSE(template_file(Json::object(), dir.path()));
}

}  // namespace
}  // namespace tap_recipes
