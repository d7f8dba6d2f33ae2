#include "common/geometry.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Geometry, RatioToPixelsTruncates) {
  // (0.18 - 0.08) * 540 is 53.999..., which an integer cast makes 53.
  EXPECT_EQ(frac_to_px(0.18 - 0.08, 540), 53);
  EXPECT_EQ(to_px(FracPoint{0.5, 0.25}, cv::Size(540, 960)), cv::Point(270, 240));
  EXPECT_EQ(to_px(FracRegion{0.1, 0.1, 0.5, 0.2}, cv::Size(540, 960)), cv::Rect(54, 96, 216, 96));
}

TEST(Geometry, RegionsAreClampedAndEmptyOutside) {
  EXPECT_EQ(to_px(FracRegion{-0.5, 0.9, 2.0, 1.5}, cv::Size(100, 100)), cv::Rect(0, 90, 100, 10));
  EXPECT_EQ(to_px(FracRegion{1.2, 0.0, 1.5, 1.0}, cv::Size(100, 100)).area(), 0);
  EXPECT_EQ(to_px(FracRegion{0.5, 0.5, 0.4, 0.6}, cv::Size(100, 100)).area(), 0);
  FracPoint back = to_frac(cv::Point(270, 480), cv::Size(540, 960));
  EXPECT_DOUBLE_EQ(back.x, 0.5);
  EXPECT_DOUBLE_EQ(back.y, 0.5);
  EXPECT_TRUE((FracRegion{0.1, 0.1, 0.2, 0.2}).contains({0.15, 0.2}));
}
