#include "matcher/red_alert.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "testing/synthetic.h"

namespace matcher {
namespace {

using testkit::Color;

// A game-like picture: a blue-grey map with a lighter middle.
common::Frame scene() {
  common::Frame f = testkit::blank(540, 960, Color(90, 70, 60));
  testkit::fill(f, {0.2, 0.2, 0.8, 0.8}, Color(120, 110, 100));
  return f;
}

// The glow: a band along each named edge, in the given colour.
common::Frame glowing(Color c, bool left = true, bool right = true, bool top = true, bool bottom = true) {
  common::Frame f = scene();
  if (left) testkit::fill(f, {0.0, 0.0, 0.06, 1.0}, c);
  if (right) testkit::fill(f, {0.94, 0.0, 1.0, 1.0}, c);
  if (top) testkit::fill(f, {0.0, 0.0, 1.0, 0.05}, c);
  if (bottom) testkit::fill(f, {0.0, 0.95, 1.0, 1.0}, c);
  return f;
}

TEST(RedAlert, Table) {
  struct Case {
    const char* what;
    common::Frame frame;
    bool alert;
  };
  const Color dim_red(40, 35, 105);  // the flash at its dim phase: R below the edge test's 120
  common::Frame red_page = testkit::blank(540, 960, Color(30, 30, 160));
  const Case cases[] = {
      {"plain scene", scene(), false},
      {"bright glow on all edges", glowing(Color(0, 0, 230)), true},
      {"dim glow on all edges", glowing(dim_red), true},
      {"glow with the left edge under a panel", glowing(Color(0, 0, 200), false), true},
      {"glow on two edges only", glowing(Color(0, 0, 200), true, true, false, false), false},
      {"orange edges", glowing(Color(20, 120, 230)), false},
      {"red lead of 24 is not tinted", glowing(Color(60, 60, 84)), false},
      {"a red page everywhere", red_page, false},
  };
  for (const Case& c : cases) EXPECT_EQ(red_alert(c.frame), c.alert) << c.what;
}

TEST(RedAlert, RejectsWhatIsNoPicture) {
  EXPECT_FALSE(red_alert(common::Frame()));
  cv::Mat grey(960, 540, CV_8UC1, cv::Scalar(200));
  EXPECT_FALSE(red_alert(grey));
  EXPECT_FALSE(red_alert(glowing(Color(0, 0, 230))(cv::Rect(0, 0, 19, 400)).clone()));
  cv::Mat wide;
  glowing(Color(0, 0, 230)).convertTo(wide, CV_16UC3);
  EXPECT_FALSE(red_alert(wide));
}

TEST(RedAlert, FourChannelsReadLikeTheirColourPart) {
  cv::Mat bgra;
  cv::cvtColor(glowing(Color(40, 35, 105)), bgra, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(red_alert(bgra));
}

TEST(RedAlert, ABusyMiddleIsNoAlert) {
  // Edges red, and the middle as red as the edges: a red-themed page.
  common::Frame f = glowing(Color(0, 0, 200));
  testkit::fill(f, {0.25, 0.25, 0.75, 0.75}, Color(0, 0, 200));
  EXPECT_FALSE(red_alert(f));
}

}  // namespace
}  // namespace matcher
