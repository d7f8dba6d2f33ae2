#include "side_chores/bullseye.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"
#include "sign_frames.h"
#include "testing/temp_dir.h"

namespace side_chores {
namespace {

using common::FracPoint;
using common::OcrLines;

class BullseyeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cv::imwrite((dir_.path() / SIGN_CHECK_TEMPLATE).string(), test::check_mark());
    detail::set_town_assets_dir(dir_.path());
    detail::reset_templates();
  }
  void TearDown() override {
    detail::set_town_assets_dir(std::nullopt);
    detail::reset_templates();
  }
  testkit::TempDir dir_;
};

TEST_F(BullseyeTest, FirstCardWithoutItsMarkIsTheOnlyCandidate) {
  const auto next = sign_choice(test::sign_frame(3, true));
  EXPECT_EQ(next.day, 3);
  ASSERT_TRUE(next.point);
  EXPECT_DOUBLE_EQ(next.point->x, 331.0 / 403);
  EXPECT_DOUBLE_EQ(next.point->y, 232.0 / 716);

  // Card 4 unmarked and dark, card 5 lit: card 4 without a point.
  cv::Mat f = test::sign_frame(4, false);
  test::highlight_card(f, 5);
  const auto dark = sign_choice(f);
  EXPECT_EQ(dark.day, 4);
  EXPECT_FALSE(dark.point);

  EXPECT_FALSE(sign_choice(test::sign_frame(12, false)).day);
  EXPECT_FALSE(sign_choice(std::nullopt).day);
}

TEST_F(BullseyeTest, OtherFrameSizesAreScaledFirst) {
  cv::Mat big;
  cv::resize(test::sign_frame(0, true), big, cv::Size(540, 960));
  const auto next = sign_choice(big);
  EXPECT_EQ(next.day, 0);
  EXPECT_EQ(next.point, (FracPoint{70.0 / 403, 232.0 / 716}));
}

TEST_F(BullseyeTest, WideCardsNeedEveryMark) {
  cv::Mat f = test::sign_frame(6, true);
  test::draw_check(f, 257, SIGN_CARDS[6].y);
  cv::Mat hsv;
  cv::cvtColor(f, hsv, cv::COLOR_BGR2HSV);
  EXPECT_EQ(sign_checked(hsv, 6), false);
  test::draw_check(f, 319, SIGN_CARDS[6].y);
  cv::cvtColor(f, hsv, cv::COLOR_BGR2HSV);
  EXPECT_EQ(sign_checked(hsv, 6), true);
  EXPECT_EQ(sign_checked(hsv, 7), false);
}

// A check-mark picture that cannot be read, or that is larger than the
// 40x37 patch it is matched in, is an error naming the file; one that fits
// exactly is read. Without a usable frame nothing is tested.
TEST_F(BullseyeTest, AnUnusableMarkPictureIsAnErrorNamingIt) {
  struct Case {
    int cols;  // 0: no file
    int rows;
    const char* error;  // none: read
  } cases[] = {
      {0, 0, "缺少或无法读取图片 bullseye_sign_check.png"},
      {41, 37, "图片 bullseye_sign_check.png 大于 40×37 的比对区域"},
      {40, 38, "图片 bullseye_sign_check.png 大于 40×37 的比对区域"},
      {40, 37, nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.path() / SIGN_CHECK_TEMPLATE);
    if (c.cols > 0) {
      cv::Mat mark(c.rows, c.cols, CV_8UC1, cv::Scalar(0));
      test::check_mark().copyTo(mark(cv::Rect(0, 0, 30, 28)));
      cv::imwrite((dir_.path() / SIGN_CHECK_TEMPLATE).string(), mark);
    }
    detail::reset_templates();
    EXPECT_FALSE(sign_choice(std::nullopt).day);
    if (!c.error) {
      EXPECT_NO_THROW(sign_choice(test::sign_frame(0, true))) << c.cols << "x" << c.rows;
      continue;
    }
    try {
      (void)sign_choice(test::sign_frame(0, true));
      ADD_FAILURE() << c.cols << "x" << c.rows << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

TEST(SignHighlight, EdgeCounts) {
  EXPECT_TRUE(sign_highlighted(80, 10, 25));
  EXPECT_FALSE(sign_highlighted(80, 10, 24));
  EXPECT_TRUE(sign_highlighted(110, 110, 0));
  EXPECT_FALSE(sign_highlighted(109, 200, 0));
}

OcrLines panel(int labels) {
  OcrLines rows = {{"签到奖励", 0.5, 0.18}};
  for (int i = 0; i < labels; ++i) rows.push_back({"第" + std::to_string(i + 1) + "天", 0.2 + 0.1 * i, 0.4});
  return rows;
}

TEST(SignPanel, FiveDistinctDayLabelsAndTheTitle) {
  EXPECT_TRUE(sign_panel(panel(5)));
  EXPECT_FALSE(sign_panel(panel(4)));
  OcrLines twice = panel(4);
  twice.push_back({"第1天", 0.7, 0.5});
  EXPECT_FALSE(sign_panel(twice));
  OcrLines spaced = panel(4);
  spaced.push_back({"第1 天", 0.7, 0.5});
  EXPECT_TRUE(sign_panel(spaced));
  OcrLines edge = panel(4);
  edge.push_back({"第9天", 0.08, 0.5});
  EXPECT_FALSE(sign_panel(edge));
  EXPECT_FALSE(sign_panel(OcrLines{}));
  OcrLines untitled = panel(6);
  untitled.erase(untitled.begin());
  EXPECT_FALSE(sign_panel(untitled));
}

}  // namespace
}  // namespace side_chores
