#include <gtest/gtest.h>

#include "scout_chores/intel_lit.h"
#include "testing/synthetic.h"

namespace scout_chores {
namespace {

// 540 x 960: the execute-all box around (0.3, 0.9) is rows 849..904 and
// columns 81..242; the claim box around (0.7, 0.9) rows 840..888, columns
// 296..459 ((0.7 - 0.15) * 540 truncates to 296), ends exclusive.
common::Frame frame_with(common::FracRegion r, testkit::Color c) {
  common::Frame f = testkit::blank(540, 960, {40, 40, 40});
  testkit::fill(f, r, c);
  return f;
}

TEST(IntelLit, ExecuteAllIsBlue) {
  const testkit::Color blue{230, 120, 30};
  EXPECT_TRUE(_intel_exec_lit(frame_with({0.15, 0.885, 0.45, 0.942}, blue), {0.3, 0.9}));
  EXPECT_FALSE(_intel_exec_lit(frame_with({0.15, 0.885, 0.45, 0.942}, {128, 128, 128}), {0.3, 0.9}));
  EXPECT_FALSE(_intel_exec_lit(frame_with({0.15, 0.885, 0.45, 0.942}, {60, 200, 60}), {0.3, 0.9}));
  EXPECT_FALSE(_intel_exec_lit(common::Frame(), {0.3, 0.9}));
}

TEST(IntelLit, ClaimIsGreen) {
  const testkit::Color green{60, 200, 60};
  EXPECT_TRUE(_intel_claim_lit(frame_with({0.55, 0.875, 0.85, 0.925}, green), {0.7, 0.9}));
  EXPECT_FALSE(_intel_claim_lit(frame_with({0.55, 0.875, 0.85, 0.925}, {230, 120, 30}), {0.7, 0.9}));
  EXPECT_FALSE(_intel_claim_lit(common::Frame(), {0.7, 0.9}));
}

TEST(IntelLit, ShareMustExceedThirtyFivePercent) {
  // Claim box: 48 rows x 163 columns = 7824 pixels; 0.35 of it is 2738.4.
  for (auto [cols, lit] : {std::pair{57, false}, std::pair{58, true}}) {
    common::Frame f = testkit::blank(540, 960, {40, 40, 40});
    f(cv::Rect(297, 840, cols, 48)).setTo(cv::Scalar(60, 200, 60));
    EXPECT_EQ(_intel_claim_lit(f, {0.7, 0.9}), lit) << cols;
  }
  // A box of 5 x 60 = 300 pixels: 105 of them are 35 % exactly, not lit.
  for (auto [cols, lit] : {std::pair{21, false}, std::pair{22, true}}) {
    common::Frame f = testkit::blank(200, 100, {40, 40, 40});
    f(cv::Rect(70, 47, cols, 5)).setTo(cv::Scalar(60, 200, 60));
    EXPECT_EQ(_intel_claim_lit(f, {0.5, 0.5}), lit) << cols;
  }
}

// The worked box of 1280 x 720 around (0.5, 0.5): the execute-all test
// counts rows 349..389 and columns 448..831, 15744 pixels, of which 5510
// are not yet 35 % and 5511 are. Blue all round the box does not count.
TEST(IntelLit, TheExecuteAllBoxIsFortyOneRowsByThreeHundredEightyFour) {
  const cv::Scalar blue(230, 120, 30);
  for (auto [n, lit] : {std::pair{5510, false}, std::pair{5511, true}}) {
    common::Frame f = testkit::blank(1280, 720, {40, 40, 40});
    f.row(348).setTo(blue);
    f.row(390).setTo(blue);
    f.col(447).setTo(blue);
    f.col(832).setTo(blue);
    const int full = n / 41;
    f(cv::Rect(448, 349, full, 41)).setTo(blue);
    f(cv::Rect(448 + full, 349, 1, n - full * 41)).setTo(blue);
    EXPECT_EQ(_intel_exec_lit(f, {0.5, 0.5}), lit) << n;
  }
}

TEST(IntelLit, BoxIsClampedAndAnEmptyBoxIsNotLit) {
  common::Frame f = testkit::blank(540, 960, {230, 120, 30});
  EXPECT_TRUE(_intel_exec_lit(f, {0.05, 0.99}));
  EXPECT_FALSE(_intel_exec_lit(f, {1.3, 0.5}));
  EXPECT_FALSE(_intel_claim_lit(f, {0.5, 1.1}));
}

TEST(IntelLit, HueNinetyCountsForBothAndPalePixelsForNeither) {
  // Cyan is hue 90 exactly.
  const common::Frame cyan = testkit::blank(540, 960, {255, 255, 0});
  EXPECT_TRUE(_intel_exec_lit(cyan, {0.5, 0.5}));
  EXPECT_TRUE(_intel_claim_lit(cyan, {0.5, 0.5}));
  // Saturation 85 and 105 beside the blue's floor of 90, 99 and 105 beside the green's 100.
  EXPECT_FALSE(_intel_exec_lit(testkit::blank(540, 960, {255, 200, 170}), {0.5, 0.5}));
  EXPECT_TRUE(_intel_exec_lit(testkit::blank(540, 960, {255, 200, 150}), {0.5, 0.5}));
  EXPECT_FALSE(_intel_claim_lit(testkit::blank(540, 960, {156, 255, 156}), {0.5, 0.5}));
  EXPECT_TRUE(_intel_claim_lit(testkit::blank(540, 960, {150, 255, 150}), {0.5, 0.5}));
}

}  // namespace
}  // namespace scout_chores
