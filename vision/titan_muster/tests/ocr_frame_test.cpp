#include "titan_muster/ocr_frame.h"

#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "titan_muster/stamina.h"
#include "testing/synthetic.h"

namespace titan_muster {
namespace {

using familiar_reforge::OcrItem;

// What the engine saw and what it answers, shared by every engine the pool makes.
struct Script {
  std::mutex mu;
  std::vector<cv::Size> seen;
  std::vector<std::pair<std::string, cv::Point2d>> answer;
};

class ScriptEngine : public familiar_reforge::OcrEngine {
 public:
  explicit ScriptEngine(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  std::vector<OcrItem> detect_and_read(const cv::Mat& patch) override {
    std::lock_guard lock(s_->mu);
    s_->seen.push_back(patch.size());
    std::vector<OcrItem> items;
    for (const auto& [text, c] : s_->answer)
      items.push_back({{{c.x - 5, c.y - 3}, {c.x + 5, c.y - 3}, {c.x + 5, c.y + 3}, {c.x - 5, c.y + 3}}, text, 0.9});
    return items;
  }
  std::vector<familiar_reforge::RecItem> read_line(const cv::Mat&) override { return {}; }

 private:
  std::shared_ptr<Script> s_;
};

class OcrFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    familiar_reforge::detail::reset_ocr_pool([s = script](int) { return std::make_unique<ScriptEngine>(s); });
  }
  void TearDown() override { familiar_reforge::detail::reset_ocr_pool(nullptr); }
  std::shared_ptr<Script> script = std::make_shared<Script>();
};

struct SizeCase {
  int w, h, read_w, read_h;
};

TEST_F(OcrFrameTest, ShrinksOnlyFramesWiderThanTheLimit) {
  const SizeCase cases[] = {{454, 807, 454, 807},   {720, 1280, 720, 1280},  {721, 1280, 720, 1278},
                            {900, 1600, 720, 1280}, {1080, 1920, 720, 1280}, {1440, 5, 720, 2},
                            {10000, 1, 720, 1}};
  for (const SizeCase& c : cases) {
    script->seen.clear();
    ocr_frame(testkit::blank(c.w, c.h));
    ASSERT_EQ(script->seen.size(), 1u) << c.w << "x" << c.h;
    EXPECT_EQ(script->seen[0], cv::Size(c.read_w, c.read_h)) << c.w << "x" << c.h;
  }
}

TEST_F(OcrFrameTest, ZeroWidthLimitReadsFullSize) {
  ocr_frame(testkit::blank(1080, 1920), 0);
  ASSERT_EQ(script->seen.size(), 1u);
  EXPECT_EQ(script->seen[0], cv::Size(1080, 1920));
}

TEST_F(OcrFrameTest, PositionsAreRatiosOfTheShrunkPicture) {
  script->answer = {{"集结 巨兽", {360, 640}}, {"   ", {10, 10}}, {"", {20, 20}}, {"出征\u3000", {72, 128}}};
  common::OcrLines lines = ocr_frame(testkit::blank(1080, 1920));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "集结巨兽");
  EXPECT_DOUBLE_EQ(lines[0].x, 0.5);
  EXPECT_DOUBLE_EQ(lines[0].y, 0.5);
  // Only ASCII spaces go; other white space stays.
  EXPECT_EQ(lines[1].text, "出征\u3000");
  EXPECT_DOUBLE_EQ(lines[1].x, 0.1);
  EXPECT_DOUBLE_EQ(lines[1].y, 0.1);
}

TEST_F(OcrFrameTest, EmptyFrameIsNotRead) {
  script->answer = {{"x", {1, 1}}};
  EXPECT_TRUE(ocr_frame(cv::Mat()).empty());
  EXPECT_TRUE(ocr_frame(cv::Mat(0, 5, CV_8UC3)).empty());
  EXPECT_TRUE(script->seen.empty());
}

// On a 454 x 807 picture the stamina corner is 54 x 129 pixels, read enlarged
// four times with a 40-pixel border: 296 x 596.
TEST_F(OcrFrameTest, TheStaminaCropStopsAtTheFirstPictureThatReads) {
  script->answer = {{"85", {148, 298}}};  // the padded centre: (0.08, 0.12) of the frame
  EXPECT_EQ(read_stamina_crop(testkit::blank(454, 807)), 85);
  ASSERT_EQ(script->seen.size(), 1u) << "the colour pass read it, so no binarised picture is read";
  EXPECT_EQ(script->seen[0], cv::Size(296, 596));

  script->seen.clear();
  script->answer = {{"85", {40, 40}}};  // the crop's top-left corner: (0.02, 0.04), inside the corner
  EXPECT_EQ(read_stamina_crop(testkit::blank(454, 807)), 85);
  EXPECT_EQ(script->seen.size(), 1u);

  script->seen.clear();
  script->answer = {{"85", {148, 556}}};  // maps onto y 0.2, the strict cut-off
  EXPECT_EQ(read_stamina_crop(testkit::blank(454, 807)), std::nullopt);
  EXPECT_EQ(script->seen.size(), 3u) << "the colour, the binarised and the inverted picture";
}

}  // namespace
}  // namespace titan_muster
