#include "borough_route/align.h"

#include <gtest/gtest.h>

#include "borough_route/routes.h"
#include "town_frames.h"

namespace {

using borough_route::estimate;
using borough_route::map_point;
using borough_route::prepare;

TEST(Prepare, GreyAlignWidthHeightInProportion) {
  struct Case {
    int w, h, channels;
    cv::Size out;
  };
  const Case cases[] = {
      {540, 960, 1, {540, 960}},    {1080, 1920, 3, {540, 960}}, {720, 1280, 3, {540, 960}}, {1280, 720, 3, {540, 304}},
      {1080, 2400, 3, {540, 1200}}, {5000, 4, 1, {540, 1}},      {1000, 1, 3, {540, 1}},
  };
  for (const auto& c : cases) {
    const cv::Mat in(c.h, c.w, c.channels == 3 ? CV_8UC3 : CV_8UC1, cv::Scalar::all(80));
    const cv::Mat out = prepare(in);
    EXPECT_EQ(out.size(), c.out) << c.w << "x" << c.h;
    EXPECT_EQ(out.type(), CV_8UC1);
  }
}

TEST(FeatureMask, MarksTheTownAreaOnly) {
  const cv::Mat m = borough_route::feature_mask({540, 960});
  ASSERT_EQ(m.size(), cv::Size(540, 960));
  // Rows 96 to 824 and columns 43 to 431, both inclusive.
  EXPECT_EQ(cv::countNonZero(m), (825 - 96) * (432 - 43));
  EXPECT_EQ(m.at<unsigned char>(96, 43), 255);
  EXPECT_EQ(m.at<unsigned char>(824, 431), 255);
  EXPECT_EQ(m.at<unsigned char>(95, 43), 0);
  EXPECT_EQ(m.at<unsigned char>(825, 100), 0);
  EXPECT_EQ(m.at<unsigned char>(500, 432), 0);
  EXPECT_EQ(m.at<unsigned char>(500, 42), 0);
}

TEST(Estimate, SamePictureIsTheIdentity) {
  const auto town = town_test::canvas();
  const cv::Mat ref = prepare(town_test::view(town));
  const auto est = estimate(ref, town_test::view(town));
  ASSERT_TRUE(est);
  EXPECT_NEAR(est->scale, 1.0, 1e-3);
  EXPECT_NEAR(est->shift.first, 0.0, 1e-3);
  EXPECT_NEAR(est->shift.second, 0.0, 1e-3);
  EXPECT_GE(est->inliers, borough_route::MIN_INLIERS);
  EXPECT_EQ(est->size, (std::pair<int, int>{540, 960}));
  const auto p = map_point(*est, {0.3, 0.6});
  EXPECT_NEAR(p.x, 0.3, 1e-3);
  EXPECT_NEAR(p.y, 0.6, 1e-3);
}

TEST(Estimate, AShiftedViewIsFoundAtItsShift) {
  const auto town = town_test::canvas();
  const cv::Mat ref = prepare(town_test::view(town));
  struct Case {
    int dx, dy;
  };
  for (const Case c : {Case{60, 0}, Case{-45, 80}, Case{0, -120}, Case{150, 150}}) {
    const auto est = estimate(ref, town_test::view(town, c.dx, c.dy));
    ASSERT_TRUE(est) << c.dx << "," << c.dy;
    // The camera moved right: the calibrated content is seen further left.
    EXPECT_NEAR(est->shift.first, -c.dx / 540.0, 0.004) << c.dx;
    EXPECT_NEAR(est->shift.second, -c.dy / 960.0, 0.004) << c.dy;
    EXPECT_NEAR(est->scale, 1.0, 0.01);
    const auto p = map_point(*est, {0.5, 0.5});
    EXPECT_NEAR(p.x, 0.5 - c.dx / 540.0, 0.004);
    EXPECT_NEAR(p.y, 0.5 - c.dy / 960.0, 0.004);
  }
}

TEST(Estimate, AFullSizeLiveFrameIsReducedFirst) {
  const auto town = town_test::canvas();
  const cv::Mat ref = prepare(town_test::view(town));
  cv::Mat big;
  cv::resize(town_test::view(town, 30, -30), big, {1080, 1920}, 0, 0, cv::INTER_LINEAR);
  const auto est = estimate(ref, big);
  ASSERT_TRUE(est);
  EXPECT_NEAR(est->shift.first, -30 / 540.0, 0.005);
  EXPECT_NEAR(est->shift.second, 30 / 960.0, 0.005);
}

TEST(Estimate, APictureThatDoesNotMatchIsNotAligned) {
  const cv::Mat ref = prepare(town_test::view(town_test::canvas(11)));
  EXPECT_FALSE(estimate(ref, town_test::view(town_test::canvas(97))));
  EXPECT_FALSE(estimate(ref, cv::Mat(960, 540, CV_8UC3, cv::Scalar(30, 30, 30))));
  EXPECT_FALSE(estimate(cv::Mat(960, 540, CV_8UC1, cv::Scalar(0)), town_test::view(town_test::canvas())));
}

TEST(Estimate, AZoomBeyondTheScaleRangeIsRejected) {
  const auto town = town_test::canvas();
  const cv::Mat ref = prepare(town_test::view(town));
  auto zoomed = [&](double s) {
    const cv::Mat v = town_test::view(town);
    const cv::Mat M = cv::getRotationMatrix2D({270, 480}, 0.0, s);
    cv::Mat out;
    cv::warpAffine(v, out, M, v.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return out;
  };
  const auto near = estimate(ref, zoomed(1.15));
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->scale, 1.15, 0.02);
  // Just inside and just outside 0.8 .. 1.25.
  for (double s : {0.83, 1.22}) EXPECT_TRUE(estimate(ref, zoomed(s))) << s;
  for (double s : {0.76, 1.3, 1.5, 0.6}) EXPECT_FALSE(estimate(ref, zoomed(s))) << s;
}

TEST(Inside, BordersCount) {
  const common::FracRegion box{0.08, 0.14, 0.8, 0.84};
  EXPECT_TRUE(borough_route::inside({0.8, 0.84}, box));
  EXPECT_TRUE(borough_route::inside({0.08, 0.14}, box));
  EXPECT_FALSE(borough_route::inside({0.81, 0.5}, box));
  EXPECT_FALSE(borough_route::inside({0.5, 0.139}, box));
  EXPECT_FALSE(borough_route::inside({0.07, 0.5}, box));
  EXPECT_FALSE(borough_route::inside({0.5, 0.85}, box));
}

}  // namespace
