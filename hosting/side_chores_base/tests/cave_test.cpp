#include "side_chores/cave.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cave_frames.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace side_chores {
namespace {

using common::FracPoint;
using test::badge;

class CaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cv::imwrite((dir_.path() / CAVE_BADGE).string(), badge());
    cv::imwrite((dir_.path() / CAVE_BADGE_ALT).string(), badge());
    detail::set_town_assets_dir(dir_.path());
    detail::reset_templates();
    detail::reset_cave_templates();
  }
  void TearDown() override {
    detail::set_town_assets_dir(std::nullopt);
    detail::reset_templates();
    detail::reset_cave_templates();
  }
  static void paste(cv::Mat& f, FracPoint c) {
    const cv::Mat b = badge();
    b.copyTo(f(cv::Rect(static_cast<int>(c.x * f.cols) - b.cols / 2, static_cast<int>(c.y * f.rows) - b.rows / 2,
                        b.cols, b.rows)));
  }
  static cv::Mat map() {
    cv::Mat f = testkit::blank(407, 724, testkit::Color(70, 90, 60));
    testkit::noise(f, 15);
    return f;
  }
  testkit::TempDir dir_;
};

TEST_F(CaveTest, BadgesTopToBottomOnceEach) {
  cv::Mat f = map();
  paste(f, {0.5, 0.6});
  paste(f, {0.3, 0.3});
  paste(f, {0.36, 0.3});  // 0.06 apart: another badge
  const auto b = cave_badges(f);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_NEAR(b[0].y, 0.3, 0.02);
  EXPECT_NEAR(b[2].x, 0.5, 0.02);
  EXPECT_NEAR(b[2].y, 0.6, 0.02);
}

TEST_F(CaveTest, TopRightCornerAndOutsideTheAreaAreIgnored) {
  cv::Mat f = map();
  paste(f, {0.9, 0.2});
  paste(f, {0.5, 0.05});
  EXPECT_TRUE(cave_badges(f).empty());
}

// The corner holds the page's own buttons from column 352 and down to row 230
// of the 407x724 picture: a badge just below it or left of it counts.
TEST_F(CaveTest, TheCornerEndsBelowRow230AndLeftOfColumn352) {
  const std::vector<std::pair<FracPoint, bool>> cases = {
      {{0.9, 0.31}, false}, {{0.9, 0.325}, true}, {{0.86, 0.31}, true}};
  for (const auto& [at, found] : cases) {
    cv::Mat f = map();
    paste(f, at);
    EXPECT_EQ(cave_badges(f).size(), found ? 1u : 0u) << at.x << "," << at.y;
  }
}

// A page of one flat colour gives windows without variance; they never reach
// the threshold, and the badge on that page is still found.
TEST_F(CaveTest, FlatWindowsScoreNothing) {
  cv::Mat f = testkit::blank(407, 724, testkit::Color(70, 90, 60));
  EXPECT_TRUE(cave_badges(f).empty());
  paste(f, {0.4, 0.5});
  const auto b = cave_badges(f);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0].x, 0.4, 0.02);
  EXPECT_NEAR(b[0].y, 0.5, 0.02);
}

TEST_F(CaveTest, AtMostSixStrongest) {
  cv::Mat f = map();
  for (int i = 0; i < 8; ++i) paste(f, {0.15 + 0.1 * (i % 4), 0.3 + 0.2 * (i / 4)});
  EXPECT_EQ(cave_badges(f).size(), 6u);
}

// A missing or unusable badge picture is an error naming it, kept nowhere:
// the picture put in place is used at the next call.
TEST_F(CaveTest, AMissingOrUnusablePictureRaisesAndIsPickedUpLater) {
  std::filesystem::remove(dir_.path() / CAVE_BADGE_ALT);
  detail::reset_templates();
  cv::Mat f = map();
  paste(f, {0.5, 0.6});
  EXPECT_TRUE(cave_badges(std::optional<common::Frame>()).empty());
  try {
    cave_badges(f);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(CAVE_BADGE_ALT), std::string::npos) << e.what();
  }
  cv::imwrite((dir_.path() / CAVE_BADGE_ALT).string(), cv::Mat(20, 20, CV_8UC3, cv::Scalar(200, 10, 10)));
  detail::reset_templates();
  EXPECT_THROW(cave_badges(f), std::runtime_error);
  cv::imwrite((dir_.path() / CAVE_BADGE_ALT).string(), badge());
  detail::reset_templates();
  EXPECT_EQ(cave_badges(f).size(), 1u);
}

TEST_F(CaveTest, BadgeWithoutYellowCannotBePrepared) {
  EXPECT_FALSE(cave_mask(cv::Mat(20, 20, CV_8UC3, cv::Scalar(200, 10, 10))));
  EXPECT_TRUE(cave_mask(badge()));
}

// One badge is closer than 0.045 in both directions, strictly.
TEST(CaveBadge, CloserThanFourAndAHalfHundredthsBothWays) {
  struct Case {
    FracPoint p, q;
    bool same;
  };
  const Case cases[] = {
      {{0.54, 0.46}, {0.5, 0.5}, true},     {{0.5, 0.5}, {0.5, 0.5}, true},    {{0.6, 0.5}, {0.5, 0.5}, false},
      {{0.5, 0.4}, {0.5, 0.5}, false},      {{0.045, 0.0}, {0.0, 0.0}, false}, {{0.0, 0.045}, {0.0, 0.0}, false},
      {{0.0449, 0.0449}, {0.0, 0.0}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(cave_same_badge(c.p, c.q), c.same) << c.p.x << "," << c.p.y;
}

TEST(CaveHub, ExactTitleOnce) {
  EXPECT_TRUE(cave_hub({{"地心探险", 0.2, 0.04}}));
  EXPECT_FALSE(cave_hub({{"地心探险", 0.2, 0.04}, {"地心探险", 0.3, 0.04}}));
  EXPECT_FALSE(cave_hub({{"地心探险活动", 0.2, 0.04}}));
  EXPECT_FALSE(cave_hub({{"地心探险", 0.055, 0.04}}));
}

}  // namespace
}  // namespace side_chores
