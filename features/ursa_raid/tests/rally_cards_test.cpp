// The green plus buttons, the card headers and the list difference on
// synthetic frames and texts.
#include <gtest/gtest.h>

#include "testing/synthetic.h"
#include "ursa_raid/rally_cards.h"

namespace ursa_raid {
namespace {

using testkit::Color;

// A rally list: green squares of `side` pixels at the right edge.
Frame rally_list(const std::vector<std::pair<double, int>>& pluses, int width = 405, int height = 720) {
  Frame f = testkit::blank(width, height, Color(60, 50, 45));
  for (const auto& [y, side] : pluses) {
    const int cx = static_cast<int>(0.9 * width), cy = static_cast<int>(y * height);
    f(cv::Rect(cx - side / 2, cy - side / 2, side, side)) = cv::Scalar(60, 200, 60);
  }
  return f;
}

TEST(PlusCenters, GreenBlobsOfAButtonsSizeAndShape) {
  const auto pts = plus_centers(rally_list({{0.3, 20}, {0.6, 20}}));
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0].y, 0.3, 0.01);
  EXPECT_NEAR(pts[1].y, 0.6, 0.01);
  EXPECT_NEAR(pts[0].x, 0.9, 0.01);
  EXPECT_TRUE(plus_centers(std::nullopt).empty());
  EXPECT_TRUE(plus_centers(Frame()).empty());
  // A frame too low for the search strip has nothing to search.
  EXPECT_TRUE(plus_centers(testkit::blank(405, 1, Color(60, 200, 60))).empty());
  // Too small, too wide, grey.
  Frame f = rally_list({{0.3, 10}});
  f(cv::Rect(330, 400, 60, 20)) = cv::Scalar(60, 200, 60);
  f(cv::Rect(350, 500, 20, 20)) = cv::Scalar(150, 150, 150);
  EXPECT_TRUE(plus_centers(f).empty());
  // Only the right strip is searched.
  Frame left = testkit::blank(405, 720, Color(60, 50, 45));
  left(cv::Rect(200, 300, 20, 20)) = cv::Scalar(60, 200, 60);
  EXPECT_TRUE(plus_centers(left).empty());
}

TEST(PlusCenters, TheAreaLimitGrowsWithTheWidth) {
  // 810 px wide: at least 800 square pixels; a 27-pixel square (26 x 26 inside its outline) is too small.
  EXPECT_TRUE(plus_centers(rally_list({{0.4, 27}}, 810, 1440)).empty());
  EXPECT_EQ(plus_centers(rally_list({{0.4, 30}}, 810, 1440)).size(), 1u);
  EXPECT_EQ(plus_centers(rally_list({{0.4, 27}}, 405, 720)).size(), 1u);
}

TEST(PlusCenters, CloseBlobsMergeIntoTheLargest) {
  // 0.30, 0.34 (largest) and 0.38: one point at 0.34.
  const auto pts = plus_centers(rally_list({{0.30, 18}, {0.34, 24}, {0.38, 18}}));
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_NEAR(pts[0].y, 0.34, 0.006);
  // Equal areas: the upper one stays.
  const auto same = plus_centers(rally_list({{0.30, 20}, {0.35, 20}}));
  ASSERT_EQ(same.size(), 1u);
  EXPECT_NEAR(same[0].y, 0.30, 0.006);
}

TEST(CardHeader, StripAboveThePlusBelowTheCardAbove) {
  const auto b = card_header_box({0.9, 0.305});
  EXPECT_DOUBLE_EQ(b.x1, 0.3);
  EXPECT_NEAR(b.y1, 0.105, 1e-9);
  EXPECT_DOUBLE_EQ(b.x2, 1.0);
  EXPECT_NEAR(b.y2, 0.27, 1e-9);
  EXPECT_NEAR(card_header_box({0.9, 0.35}, FracPoint{0.9, 0.2}).y1, 0.25, 1e-9);
  EXPECT_DOUBLE_EQ(card_header_box({0.9, 0.15}).y1, 0.0);
  EXPECT_DOUBLE_EQ(card_header_box({0.9, 0.02}).y2, 0.0);
}

TEST(CardHeader, CountdownsInTheHeaderTexts) {
  struct Case {
    std::vector<std::string> texts;
    std::optional<long long> seconds;
  };
  const Case cases[] = {
      {{"集结中：00:01:08"}, 68},
      {{"集结中：01:08"}, 68},
      {{"1：02：03"}, 3723},
      {{"0 0 : 0 1 : 0 8"}, 68},
      {{"集结中：９９:０５"}, 99 * 60 + 5},
      {{"12:75", "00:30"}, 30},
      {{"[ABC]Leader", "无倒计时"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(countdown_seconds(c.texts), c.seconds) << c.texts.size();
}

TEST(CardHeader, LeaderNamesWithoutTheirTag) {
  const std::pair<std::optional<std::string>, std::string> keys[] = {
      {"X[ABC] Name", "Name"},
      {"&123]Name", "Name"},
      {"Name", "Name"},
      {"[ABC]", ""},
      {std::nullopt, ""},
      {"(Abc)", ""},
      {"【ＡＢ】熊哥", "ＡＢ】熊哥"},
      {"【AB】熊哥", "熊哥"},
      {"[TOOLONG]x", "TOOLONG]x"},
  };
  for (const auto& [in, out] : keys) EXPECT_EQ(_key(in), out) << in.value_or("<none>");
  EXPECT_EQ(car_leader({"集结中：00:01:08", "[ABC] Leader"}), "Leader");
  EXPECT_EQ(car_leader({"[ABC]", "[ABC]123", "Leader"}), std::nullopt);
  EXPECT_EQ(car_leader({"88]熊猫"}), "熊猫");
  EXPECT_EQ(car_leader({}), std::nullopt);
}

TEST(ListDiff, OnlyTheSampledListBandCounts) {
  Frame a = testkit::blank(100, 100, Color(10, 10, 10));
  EXPECT_DOUBLE_EQ(list_diff(a, a), 0.0);
  EXPECT_DOUBLE_EQ(list_diff(std::nullopt, a), 255.0);
  EXPECT_DOUBLE_EQ(list_diff(a, testkit::blank(100, 101)), 255.0);
  // Too low for one sampled row: never a still list.
  const Frame low = testkit::blank(100, 1);
  EXPECT_DOUBLE_EQ(list_diff(low, low.clone()), 255.0);
  Frame b = a.clone();
  b(cv::Rect(0, 0, 100, 12)) = cv::Scalar(250, 250, 250);                 // above 12 %
  b(cv::Rect(0, 90, 100, 10)) = cv::Scalar(250, 250, 250);                // from 90 %
  for (int r = 13; r < 90; r += 4) b.row(r) = cv::Scalar(250, 250, 250);  // between sampled rows
  EXPECT_DOUBLE_EQ(list_diff(a, b), 0.0);
  b.row(12) = cv::Scalar(250, 250, 250);
  EXPECT_GT(list_diff(a, b), 0.0);
}

}  // namespace
}  // namespace ursa_raid
