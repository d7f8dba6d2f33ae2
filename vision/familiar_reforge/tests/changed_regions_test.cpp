#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../src/changed_regions.h"

namespace familiar_reforge {
namespace {

cv::Mat screen() {
  cv::Mat m(960, 540, CV_8UC3, cv::Scalar(40, 50, 60));
  cv::randu(m(cv::Rect(0, 600, 540, 360)), cv::Scalar::all(0), cv::Scalar::all(255));
  return m;
}

cv::Mat with_spot(const cv::Mat& m, cv::Rect at, int delta = 60) {
  cv::Mat out = m.clone();
  out(at) += cv::Scalar::all(delta);
  return out;
}

bool holds(const std::vector<cv::Rect>& regions, cv::Rect r) {
  for (const cv::Rect& g : regions)
    if ((g & r) == r) return true;
  return false;
}

TEST(ChangedRegions, SayWhereAFrameMovedOrThatItMustBeDetectedWhole) {
  const cv::Mat before = screen();
  const std::vector<cv::Rect> lines = {{100, 100, 200, 30}, {100, 300, 120, 24}};
  struct Case {
    const char* what;
    cv::Mat now;
    bool whole;
    std::size_t regions;
  };
  cv::Mat scattered = before.clone();
  for (int i = 0; i < 8; ++i) scattered(cv::Rect(10 + 130 * (i % 4), 10 + 450 * (i / 4), 4, 4)) += cv::Scalar::all(80);
  // The same pixels as a view into a wider picture, as a caller's region is.
  cv::Mat wider(960, 700, CV_8UC3, cv::Scalar::all(200));
  before.copyTo(wider(cv::Rect(100, 0, 540, 960)));
  cv::Mat changed_view = wider.clone();
  changed_view(cv::Rect(360, 305, 10, 14)) += cv::Scalar::all(60);
  const Case cases[] = {
      {"the same pixels", before.clone(), false, 0},
      {"the same pixels in a view", wider(cv::Rect(100, 0, 540, 960)), false, 0},
      {"one digit changed in a view", changed_view(cv::Rect(100, 0, 540, 960)), false, 1},
      {"moved within the capture's noise", with_spot(before, {0, 0, 540, 960}, 4), false, 0},
      {"one digit changed", with_spot(before, {260, 305, 10, 14}), false, 1},
      {"two changes far apart", with_spot(with_spot(before, {260, 305, 10, 14}), {400, 850, 10, 10}), false, 2},
      {"many changes far apart", scattered, true, 0},
      {"half the screen", with_spot(before, {0, 0, 540, 480}), true, 0},
      {"another size", cv::Mat(480, 270, CV_8UC3, cv::Scalar::all(0)), true, 0},
      {"another type", cv::Mat(960, 540, CV_8UC1, cv::Scalar::all(0)), true, 0},
  };
  for (const Case& c : cases) {
    auto found = changed_regions(before, c.now, lines);
    ASSERT_EQ(!found, c.whole) << c.what;
    if (found) {
      EXPECT_EQ(found->size(), c.regions) << c.what;
    }
  }
}

TEST(ChangedRegions, ARegionHoldsTheChangeWithItsMarginAndEveryLineItTouches) {
  const cv::Mat before = screen();
  const cv::Rect digit(260, 305, 10, 14);
  const std::vector<cv::Rect> lines = {{100, 300, 180, 24}, {100, 100, 200, 30}};
  auto found = changed_regions(before, with_spot(before, digit), lines);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_TRUE(holds(*found, digit));
  EXPECT_TRUE(holds(*found, cv::Rect(digit.x - 24, digit.y - 24, digit.width + 48, digit.height + 48)));
  EXPECT_TRUE(holds(*found, lines[0])) << "the touched line whole";
  EXPECT_FALSE((found->front() & lines[1]).area() > 0) << "the untouched line is left out";
  EXPECT_LT(found->front().area(), 540 * 960 / 20);
}

TEST(ChangedRegions, RegionsThatComeToOverlapThroughALineBecomeOne) {
  const cv::Mat before = screen();
  // Both ends of one long line change: the line joins their regions.
  const std::vector<cv::Rect> lines = {{20, 400, 500, 30}};
  cv::Mat now = with_spot(with_spot(before, {24, 405, 8, 12}), {500, 405, 8, 12});
  auto found = changed_regions(before, now, lines);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_TRUE(holds(*found, lines[0]));
  // A small change in a box that holds half the screen: the box counts.
  EXPECT_FALSE(changed_regions(before, with_spot(before, {24, 405, 8, 12}), {{0, 0, 540, 480}}));
}

}  // namespace
}  // namespace familiar_reforge
