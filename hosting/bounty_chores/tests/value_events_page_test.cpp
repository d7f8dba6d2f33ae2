#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "bounty_chores/bounty_mixin.h"
#include "testing/synthetic.h"

namespace bounty_chores {
namespace {

using B = BountyChoresMixin;
using common::OcrLines;

struct TitleCase {
  OcrLines rows;
  std::optional<std::string> title;
};

TEST(EventTitle, KnownTitlesInTheBandInTheirOrder) {
  const std::vector<TitleCase> cases = {
      {{}, std::nullopt},
      {{{"英雄 集结", 0.5, 0.2}}, "英雄集结"},
      {{{"第7天登录好礼活动", 0.1, 0.2}}, "登录好礼"},
      {{{"英雄集结", 0.5, 0.15}}, std::nullopt},
      {{{"英雄集结", 0.5, 0.27}}, std::nullopt},
      {{{"英雄集结", 0.99, 0.16}}, "英雄集结"},
      {{{"登录好礼", 0.5, 0.2}, {"英雄殿堂", 0.5, 0.26}}, "英雄殿堂"},
      {{{"英雄集结", 0.5, 0.2}, {"征程的宝藏", 0.5, 0.2}}, "征程的宝藏"},
      {{{"征程的宝藏", 0.5, 0.5}}, std::nullopt},
      {{{"情报\u3000月卡", 0.5, 0.2}}, "情报月卡"},
  };
  for (const auto& c : cases) EXPECT_EQ(B::_event_title(c.rows), c.title) << testing::PrintToString(c.rows.size());
}

// The patch of (0.5, 0.5) on a 100 x 100 picture: rows 48..50, columns 43..56.
common::Frame with_green(int pixels) {
  common::Frame f = testkit::blank(100, 100, testkit::Color(40, 40, 40));
  int n = 0;
  for (int y = 48; y < 51 && n < pixels; ++y)
    for (int x = 43; x < 57 && n < pixels; ++x, ++n) f.at<cv::Vec3b>(y, x) = cv::Vec3b(0, 200, 0);
  return f;
}

TEST(EventGreen, GreenShareAboveAThirdOfThePatch) {
  EXPECT_TRUE(B::_event_green_in(with_green(15), {0.5, 0.5}));
  EXPECT_FALSE(B::_event_green_in(with_green(14), {0.5, 0.5}));
  // Pixels outside the patch do not count.
  common::Frame f = with_green(0);
  testkit::fill(f, {0.0, 0.0, 1.0, 0.47}, testkit::Color(0, 200, 0));
  EXPECT_FALSE(B::_event_green_in(f, {0.5, 0.5}));
  EXPECT_FALSE(B::_event_green_in(common::Frame(), {0.5, 0.5}));
  EXPECT_FALSE(B::_event_green_in(with_green(42), {3.0, 3.0}));
}

// On a 71 x 67 picture the patch of (0.5, 0.5) is rows 32..33 and columns
// 30..39, 20 pixels: 7 green is a share of exactly 0.35, which is not green.
TEST(EventGreen, AShareOfExactlyTheThresholdIsNotGreen) {
  for (const auto& [pixels, green] : {std::pair{7, false}, std::pair{8, true}}) {
    common::Frame f = testkit::blank(71, 67, testkit::Color(40, 40, 40));
    int n = 0;
    for (int y = 32; y < 34 && n < pixels; ++y)
      for (int x = 30; x < 40 && n < pixels; ++x, ++n) f.at<cv::Vec3b>(y, x) = cv::Vec3b(0, 200, 0);
    f.at<cv::Vec3b>(31, 30) = cv::Vec3b(0, 200, 0);  // outside, above
    f.at<cv::Vec3b>(32, 40) = cv::Vec3b(0, 200, 0);  // outside, right
    EXPECT_EQ(B::_event_green_in(f, {0.5, 0.5}), green) << pixels;
  }
}

TEST(EventGreen, APatchAtTheLeftEdgeStartsAtColumnZero) {
  // Columns 0..8 of rows 48..50: 27 pixels, 10 of them green.
  common::Frame f = testkit::blank(100, 100, testkit::Color(40, 40, 40));
  for (int y = 48; y < 51; ++y)
    for (int x = 0; x < 4; ++x) f.at<cv::Vec3b>(y, x) = cv::Vec3b(0, 200, 0);
  f.at<cv::Vec3b>(48, 4) = cv::Vec3b(0, 200, 0);
  f.at<cv::Vec3b>(48, 9) = cv::Vec3b(0, 200, 0);  // outside
  EXPECT_TRUE(B::_event_green_in(f, {0.02, 0.5}));
  f.at<cv::Vec3b>(48, 4) = cv::Vec3b(40, 40, 40);
  f.at<cv::Vec3b>(48, 3) = cv::Vec3b(40, 40, 40);
  // Down to 9 of the 27: a third.
  f.at<cv::Vec3b>(49, 3) = cv::Vec3b(40, 40, 40);
  f.at<cv::Vec3b>(50, 3) = cv::Vec3b(40, 40, 40);
  EXPECT_FALSE(B::_event_green_in(f, {0.02, 0.5}));
}

// A yellow box on a 200 x 200 picture, at `left`, `top` of the login-gift
// column (which starts at column 24, row 80), with `checked` green pixels in
// its middle half.
void box(common::Frame& f, int left, int top, int width, int height, int checked) {
  cv::rectangle(f, cv::Rect(24 + left, 80 + top, width, height), cv::Scalar(0, 220, 255), cv::FILLED);
  int n = 0;
  for (int y = top + height / 4; y < top + 3 * height / 4 && n < checked; ++y)
    for (int x = left + width / 4; x < left + 3 * width / 4 && n < checked; ++x, ++n)
      f.at<cv::Vec3b>(80 + y, 24 + x) = cv::Vec3b(0, 200, 0);
}

TEST(EventLoginTargets, BoxesInTheSizeWindowWithoutACheckMark) {
  common::Frame f = testkit::blank(200, 200, testkit::Color(40, 40, 40));
  box(f, 5, 20, 19, 10, 5);
  auto t = B::_event_login_targets_in(f);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_NEAR(t[0].x, 0.1925, 1e-9);
  EXPECT_NEAR(t[0].y, 0.525, 1e-9);

  common::Frame claimed = testkit::blank(200, 200, testkit::Color(40, 40, 40));
  box(claimed, 5, 20, 19, 10, 6);  // a share of exactly 0.12
  EXPECT_TRUE(B::_event_login_targets_in(claimed).empty());

  for (auto [w, h] : {std::pair{18, 10}, std::pair{19, 20}, std::pair{19, 9}}) {
    common::Frame g = testkit::blank(200, 200, testkit::Color(40, 40, 40));
    box(g, 2, 20, w, h, 0);
    EXPECT_TRUE(B::_event_login_targets_in(g).empty()) << w << "x" << h;
  }
}

TEST(EventLoginTargets, TopFirstWhateverTheirColumn) {
  common::Frame f = testkit::blank(200, 200, testkit::Color(40, 40, 40));
  box(f, 1, 60, 19, 12, 0);
  box(f, 1, 20, 19, 12, 0);
  const auto t = B::_event_login_targets_in(f);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_LT(t[0].y, t[1].y);
  EXPECT_TRUE(B::_event_login_targets_in(testkit::blank(200, 1)).empty());
  EXPECT_TRUE(B::_event_login_targets_in(common::Frame()).empty());
}

// A picture that is not three-channel colour is no answer of these tests: the
// colour conversion's error reaches the caller.
TEST(EventPictures, AGreyPictureIsAnErrorNotANo) {
  const common::Frame grey(200, 200, CV_8UC1, cv::Scalar(128));
  EXPECT_THROW(B::_event_green_in(grey, {0.5, 0.5}), cv::Exception);
  EXPECT_THROW(B::_event_login_targets_in(grey), cv::Exception);
}

}  // namespace
}  // namespace bounty_chores
