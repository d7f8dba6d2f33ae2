#include <gtest/gtest.h>

#include "autopilot/recognition.h"
#include "testing/synthetic.h"

namespace autopilot {
namespace {

using common::FracRegion;
using common::Frame;
using testkit::Color;

const Color ORANGE(0, 140, 255);
const Color BLUE(255, 128, 0);
const Color DIALOG_BG(40, 40, 40);

// Pixel-exact rectangle: columns [x, x + w), rows [y, y + h).
void rect_px(Frame& f, int x, int y, int w, int h, Color c) { f(cv::Rect(x, y, w, h)).setTo(c); }

// A 540 x 960 frame: the orange button region spans columns 108..231 and rows
// 537..642, the blue one columns 307..431.
Frame dialog(bool orange = true, bool blue = true, int blue_shift_px = 0) {
  Frame f = testkit::blank(540, 960, DIALOG_BG);
  if (orange) rect_px(f, 120, 570, 100, 40, ORANGE);
  if (blue) rect_px(f, 320, 570 + blue_shift_px, 100, 40, BLUE);
  return f;
}

TEST(DialogCancelButton, FindsTheOrangeButtonBesideTheBlueOne) {
  auto pos = dialog_cancel_button(dialog());
  ASSERT_TRUE(pos.has_value());
  EXPECT_NEAR(pos->x, 169.5 / 540, 1e-9);
  EXPECT_NEAR(pos->y, 589.5 / 960, 1e-9);
  EXPECT_TRUE(FracRegion(0.2, 0.56, 0.43, 0.67).contains(*pos));
}

TEST(DialogCancelButton, NeedsExactlyOneBlobOfEachColour) {
  EXPECT_FALSE(dialog_cancel_button(dialog(true, false)));
  EXPECT_FALSE(dialog_cancel_button(dialog(false, true)));

  Frame two_orange = testkit::blank(540, 960, DIALOG_BG);
  rect_px(two_orange, 108, 540, 57, 100, ORANGE);
  rect_px(two_orange, 172, 540, 58, 100, ORANGE);
  rect_px(two_orange, 320, 570, 100, 40, BLUE);
  EXPECT_FALSE(dialog_cancel_button(two_orange));

  // A small second orange patch is no candidate and does not spoil the answer.
  Frame speck = dialog();
  rect_px(speck, 225, 630, 5, 5, ORANGE);
  EXPECT_TRUE(dialog_cancel_button(speck));
}

TEST(DialogCancelButton, BlobLimits) {
  Frame narrow = dialog(false, true);
  rect_px(narrow, 120, 540, 53, 100, ORANGE);  // under 0.1 of the width (54 px)
  EXPECT_FALSE(dialog_cancel_button(narrow));

  Frame wide_enough = dialog(false, true);
  rect_px(wide_enough, 120, 540, 54, 100, ORANGE);
  EXPECT_TRUE(dialog_cancel_button(wide_enough));

  Frame small = dialog(false, true);
  rect_px(small, 120, 560, 60, 30, ORANGE);  // 1800 px, under a quarter of the region (3286)
  EXPECT_FALSE(dialog_cancel_button(small));
}

TEST(DialogCancelButton, ButtonsMustStandInLine) {
  EXPECT_TRUE(dialog_cancel_button(dialog(true, true, 23)));  // 0.024 of the height
  EXPECT_TRUE(dialog_cancel_button(dialog(true, true, -23)));
  EXPECT_FALSE(dialog_cancel_button(dialog(true, true, 25)));  // 0.026
  EXPECT_FALSE(dialog_cancel_button(dialog(true, true, -25)));
}

TEST(DialogCancelButton, NoFrameOrNoPixelsIsNoButton) {
  EXPECT_FALSE(dialog_cancel_button(Frame()));
  EXPECT_FALSE(dialog_cancel_button(Frame(0, 540, CV_8UC3)));
  EXPECT_FALSE(dialog_cancel_button(testkit::blank(3, 3, ORANGE)));
}

TEST(SameScreen, SmallDifferencesAreTheSamePicture) {
  Frame a = testkit::blank(540, 960, Color(90, 120, 150));
  testkit::noise(a, 40);
  Frame b = a.clone();
  for (int i = 0; i < 10; ++i) b.at<cv::Vec3b>(100 + i * 50, 200) = cv::Vec3b(255, 255, 255);
  EXPECT_TRUE(same_screen(a, b));
  EXPECT_TRUE(same_screen(a, a, 1e-9));
  EXPECT_FALSE(same_screen(a, a, 0.0));

  Frame moved = testkit::blank(540, 960, Color(90, 120, 150));
  testkit::fill(moved, {0.1, 0.1, 0.9, 0.5}, Color(250, 250, 250));
  EXPECT_FALSE(same_screen(a, moved));
}

TEST(SameScreen, MeanEqualToToleranceIsDifferent) {
  Frame a = testkit::blank(100, 200, Color(10, 10, 10));
  Frame b = testkit::blank(100, 200, Color(16, 16, 16));
  EXPECT_FALSE(same_screen(a, b));
  EXPECT_TRUE(same_screen(a, b, 6.01));
  EXPECT_FALSE(same_screen(a, b, 2.0));
}

TEST(SameScreen, FramesThatCannotBeComparedAreDifferent) {
  Frame a = testkit::blank(540, 960, Color(50, 50, 50));
  Frame grey(960, 540, CV_8UC1, cv::Scalar(50));
  EXPECT_FALSE(same_screen(a, Frame()));
  EXPECT_FALSE(same_screen(Frame(), a));
  EXPECT_FALSE(same_screen(Frame(), Frame()));
  EXPECT_FALSE(same_screen(a, grey));
  EXPECT_FALSE(same_screen(a, testkit::blank(1080, 1920, Color(50, 50, 50))));
  EXPECT_FALSE(same_screen(Frame(0, 540, CV_8UC3), Frame(0, 540, CV_8UC3)));
}

const common::OcrLines THREE_TABS = {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};

// Tab areas shaded grey at the given brightness (V) on a dark sidebar.
Frame tabs(int town, int wild, int daily, int width = 540, int height = 960) {
  Frame f = testkit::blank(width, height, Color(30, 30, 30));
  const int v[] = {town, wild, daily};
  for (std::size_t i = 0; i < SIDEBAR_TAB_REGIONS.size(); ++i)
    testkit::fill(f, SIDEBAR_TAB_REGIONS[i].second, Color(v[i], v[i], v[i]));
  return f;
}

struct TabCase {
  const char* name;
  common::OcrLines lines;
  Frame frame;
  std::optional<std::string> tab;
};

TEST(ActiveQueueTab, BrightTabWinsElseTheClassifierDecides) {
  const common::OcrLines two_tab_wild = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}, {"行军队列", 0.3, 0.4}};
  const common::OcrLines home = {{"城镇", 0.9, 0.95}, {"英雄", 0.3, 0.95}};
  // Without a decisive picture the three-tab lines classify as town_queue.
  const TabCase cases[] = {
      {"wild bright", THREE_TABS, tabs(120, 200, 110), "wild"},
      {"daily bright", THREE_TABS, tabs(100, 120, 230), "daily"},
      {"town bright", THREE_TABS, tabs(240, 120, 110), "town"},
      {"best exactly 180", THREE_TABS, tabs(100, 180, 100), "town"},
      {"margin exactly 25", THREE_TABS, tabs(185, 210, 100), "town"},
      {"two equally bright", THREE_TABS, tabs(100, 200, 200), "town"},
      {"two areas empty", THREE_TABS, tabs(100, 250, 100, 3, 960), "town"},
      {"two-tab layout ignores picture", two_tab_wild, tabs(250, 100, 100), "wild"},
      {"no frame", two_tab_wild, Frame(), "wild"},
      {"no frame, not a sidebar", home, Frame(), std::nullopt},
      {"zero-size frame", THREE_TABS, Frame(0, 540, CV_8UC3), "town"},
  };
  for (const TabCase& c : cases) EXPECT_EQ(active_queue_tab(c.lines, c.frame), c.tab) << c.name;
}

}  // namespace
}  // namespace autopilot
