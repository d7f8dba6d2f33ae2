#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../src/tess_reader.h"
#include "testing/synthetic.h"

namespace familiar_reforge {
namespace {

// A line as the game draws it on a button: white on a mid-tone ground.
common::Frame button_line(cv::Scalar ground) {
  common::Frame f = testkit::blank(160, 40, ground);
  testkit::text(f, "前往", {0.5, 0.5}, 24, {255, 255, 255});
  return f;
}

double ring_mean(const cv::Mat& m, int width) {
  cv::Mat1b mask(m.size(), uchar(255));
  mask(cv::Rect(width, width, m.cols - 2 * width, m.rows - 2 * width)).setTo(0);
  return cv::mean(m, mask)[0];
}

TEST(PrepareLine, LightTextOnMidToneButtonsBecomesDarkOnLightWithTheGroundAsBorder) {
  // Orange and blue buttons are mid-grey once in grey: the ground must end
  // light and the margin must be that ground, not a white frame around grey.
  for (cv::Scalar ground : {cv::Scalar(40, 140, 235), cv::Scalar(200, 135, 45), cv::Scalar(55, 60, 200)}) {
    cv::Mat line = prepare_line(button_line(ground), LineView::Grey);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.type(), CV_8UC1);
    EXPECT_GE(line.rows, 40);
    cv::Mat1b bin;
    cv::threshold(line, bin, 128, 255, cv::THRESH_BINARY);
    double light = cv::countNonZero(bin) / static_cast<double>(bin.total());
    EXPECT_GT(light, 0.6) << ground << ": the ground is the light side";
    double lo = 0, hi = 0;
    cv::minMaxLoc(line, &lo, &hi);
    EXPECT_LT(lo, 60) << ground << ": the glyphs are dark";
    EXPECT_GT(ring_mean(line, 4), 235) << ground;
  }
}

TEST(PrepareLine, DarkTextOnALightPanelKeepsItsSide) {
  common::Frame f = testkit::blank(160, 40, {225, 230, 235});
  testkit::text(f, "前往", {0.5, 0.5}, 24, {20, 20, 20});
  cv::Mat grey = prepare_line(f, LineView::Grey);
  cv::Mat dark = prepare_line(f, LineView::Dark);
  ASSERT_FALSE(grey.empty());
  ASSERT_FALSE(dark.empty());
  EXPECT_GT(cv::mean(grey)[0], 200);
  EXPECT_GT(cv::mean(dark)[0], 200);
  // Nothing here is brighter than the panel: no bright view.
  EXPECT_TRUE(prepare_line(f, LineView::Bright).empty());
}

TEST(PrepareLine, OneSidedViewsKeepOnlyTheirSideAndDropWhatTouchesTheEdge) {
  // White fill with a dark rim over a mid ground, and a bright bar at the
  // left edge as a busy picture leaves in a crop.
  common::Frame f = testkit::blank(200, 44, {120, 120, 120});
  f(cv::Rect(0, 0, 8, 44)).setTo(cv::Scalar(250, 250, 250));
  testkit::text(f, "体力", {0.5, 0.5}, 26, {20, 20, 20});
  testkit::text(f, "体力", {0.5, 0.5}, 24, {255, 255, 255});
  cv::Mat bright = prepare_line(f, LineView::Bright);
  ASSERT_FALSE(bright.empty());
  // Scaled like the crop, with the margin: the bar's place is light again.
  double f_scale = (bright.rows - 20) / 44.0;
  int bar_right = static_cast<int>(10 + 8 * f_scale) - 1;
  EXPECT_GT(cv::mean(bright(cv::Rect(10, 10, bar_right - 10, bright.rows - 20)))[0], 250);
  cv::Mat1b ink;
  cv::threshold(bright, ink, 128, 255, cv::THRESH_BINARY_INV);
  EXPECT_GT(cv::countNonZero(ink), 100) << "the white fill is the text";
  cv::Mat dark = prepare_line(f, LineView::Dark);
  ASSERT_FALSE(dark.empty());
  EXPECT_GT(cv::countNonZero(dark == 0), 0) << "the dark rim is the text";
}

TEST(PrepareLine, FlatOrTinyCropsGiveNothingToRead) {
  EXPECT_TRUE(prepare_line(testkit::blank(100, 30, {90, 90, 90}), LineView::Grey).empty());
  EXPECT_TRUE(prepare_line(cv::Mat(), LineView::Bright).empty());
}

TEST(MostlyLatin, DigitsAndLatinGoToTheOtherLanguages) {
  const std::pair<const char*, bool> cases[] = {
      {"7170", true},  {"Lv.25", true},  {"2三", true},       {"03为下02", true},
      {"体力", false}, {"第4队", false}, {"煤炭20级", false}, {"", true},
  };
  for (auto [text, want] : cases) EXPECT_EQ(mostly_latin(text), want) << text;
}

TEST(PlainGround, EvenPagesAndButtonsArePlainPicturesAreNot) {
  cv::Mat gradient(40, 200, CV_8UC1);
  // A page's gradient changes little over one line's height.
  for (int y = 0; y < gradient.rows; ++y) gradient.row(y).setTo(60 + y / 4);
  cv::Mat picture = gradient.clone();
  cv::randn(picture, 120, 20);
  cv::Mat speckled = gradient.clone();
  cv::randn(speckled, 60, 6);
  cv::Mat rim = gradient.clone();
  rim.row(0).colRange(0, 100).setTo(200);
  cv::Mat gray;
  cv::cvtColor(button_line({40, 140, 235}), gray, cv::COLOR_BGR2GRAY);
  const std::pair<const char*, cv::Mat> plain[] = {{"gradient", gradient}, {"button", gray}, {"grain", speckled}};
  for (const auto& [name, m] : plain) EXPECT_TRUE(plain_ground(m)) << name;
  const std::pair<const char*, cv::Mat> busy[] = {
      {"picture", picture}, {"panel rim", rim}, {"one row", gradient.row(0)}};
  for (const auto& [name, m] : busy) EXPECT_FALSE(plain_ground(m)) << name;
}

}  // namespace
}  // namespace familiar_reforge
