#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bounty_chores/bounty_mixin.h"
#include "testing/synthetic.h"

namespace bounty_chores {
namespace {

using common::Frame;
using common::OcrLines;

const cv::Scalar RED(30, 30, 230);
const cv::Scalar WHITE(250, 250, 250);
const cv::Scalar BAR(70, 70, 70);

// A 720 x 1280 recharge centre: a grey tab bar over a dark page.
Frame bar_frame(int w = 720, int h = 1280) {
  Frame f = testkit::blank(w, h, testkit::Color(90, 40, 20));
  testkit::fill(f, {0.0, 0.07, 1.0, 0.14}, BAR);
  return f;
}

void dot(Frame& f, double fx, int radius = 7) {
  cv::circle(f, {static_cast<int>(fx * f.cols), static_cast<int>(0.086 * f.rows)}, radius, RED, -1);
}

void edge_mark(Frame& f, double fx, int radius = 20) {
  cv::circle(f, {static_cast<int>(fx * f.cols), static_cast<int>(0.11 * f.rows)}, radius, RED, -1);
}

// The light body of the selected tab, left of its dot.
void light_body(Frame& f, double fx) { testkit::fill(f, {fx - 0.24, 0.076, fx - 0.03, 0.1}, WHITE); }

TEST(ShopTabBadges, NoFrameOrTooSmallOrNoRedShowsNothing) {
  Frame small = bar_frame(99, 400);
  dot(small, 0.5, 2);
  for (const Frame& f : {Frame{}, small, bar_frame(400, 99), bar_frame(100, 100), bar_frame()}) {
    const auto b = BountyChoresMixin::_shop_tab_badges(f);
    EXPECT_TRUE(b.dots.empty());
    EXPECT_TRUE(b.edges.empty());
  }
}

TEST(ShopTabBadges, DotsAreOrderedWithTheirTabAndSelectedState) {
  Frame f = bar_frame();
  dot(f, 0.8);
  dot(f, 0.5);
  light_body(f, 0.5);
  dot(f, 0.15);
  const auto b = BountyChoresMixin::_shop_tab_badges(f);
  ASSERT_EQ(b.dots.size(), 3u);
  EXPECT_TRUE(b.edges.empty());
  EXPECT_NEAR(b.dots[0].dot_x, 0.15, 0.003);
  EXPECT_DOUBLE_EQ(b.dots[0].tab_x, 0.08);  // the lower clamp
  EXPECT_NEAR(b.dots[1].dot_x, 0.5, 0.003);
  EXPECT_NEAR(b.dots[1].tab_x, 0.39, 0.003);
  EXPECT_NEAR(b.dots[1].dot_y, 0.086, 0.002);
  EXPECT_TRUE(b.dots[1].active);
  EXPECT_FALSE(b.dots[0].active);
  EXPECT_FALSE(b.dots[2].active);
}

TEST(ShopTabBadges, MarksOutsideTheDotTestsAreNoDots) {
  struct Case {
    const char* what;
    std::function<void(Frame&)> paint;
  };
  const std::vector<Case> cases = {
      {"left of the window", [](Frame& f) { dot(f, 0.06); }},
      {"right of the window", [](Frame& f) { dot(f, 0.95); }},
      {"too small", [](Frame& f) { dot(f, 0.5, 3); }},
      {"a long red bar",
       [](Frame& f) {
         testkit::fill(f, {0.3, 0.08, 0.33, 0.09}, RED);
       }},
      {"a hollow ring",
       [](Frame& f) {
         cv::circle(f, {360, 110}, 9, RED, 2);
       }},
      {"pale red",
       [](Frame& f) {
         cv::circle(f, {360, 110}, 7, cv::Scalar(120, 120, 230), -1);
       }},
  };
  for (const auto& c : cases) {
    Frame f = bar_frame();
    c.paint(f);
    EXPECT_TRUE(BountyChoresMixin::_shop_tab_badges(f).dots.empty()) << c.what;
  }
}

TEST(ShopTabBadges, SelectedNeedsThirtyPercentLightBody) {
  // At 720 wide the sample of a dot at 0.5 spans columns 187 to 338.
  for (const auto& [cols, active] : std::vector<std::pair<int, bool>>{{46, true}, {44, false}, {0, false}}) {
    Frame f = bar_frame();
    dot(f, 0.5);
    if (cols > 0) cv::rectangle(f, cv::Rect(187, 99, cols, 27), WHITE, -1);
    const auto b = BountyChoresMixin::_shop_tab_badges(f);
    ASSERT_EQ(b.dots.size(), 1u);
    EXPECT_EQ(b.dots[0].active, active) << cols;
  }
}

// Exactly 30 % near-white pixels in the tab sample make the tab selected; one
// pixel fewer does not. At 620 x 1280 the sample of a dot at 0.5 holds a
// pixel count divisible by 10.
TEST(ShopTabBadges, SelectedAtExactlyThirtyPercentLightBody) {
  for (const int fewer : {0, 1}) {
    Frame f = bar_frame(620, 1280);
    dot(f, 0.5);
    const int x0 = static_cast<int>(f.cols * (0.5 - 0.24)), x1 = static_cast<int>(f.cols * (0.5 - 0.03));
    const int y0 = static_cast<int>(f.rows * 0.078), y1 = static_cast<int>(f.rows * 0.098);
    const int total = (x1 - x0) * (y1 - y0);
    ASSERT_EQ(total % 10, 0);
    int left = total * 3 / 10 - fewer;
    for (int y = y0; y < y1 && left > 0; ++y)
      for (int x = x0; x < x1 && left > 0; ++x, --left) f.at<cv::Vec3b>(y, x) = cv::Vec3b(250, 250, 250);
    const auto b = BountyChoresMixin::_shop_tab_badges(f);
    ASSERT_EQ(b.dots.size(), 1u);
    EXPECT_NEAR(b.dots[0].dot_x, 0.5, 1e-12);
    EXPECT_EQ(b.dots[0].active, fewer == 0) << fewer;
  }
}

// A 20 x 20 red mark filled to 220 pixels is filled to exactly 0.55 of its
// box: ten full rows on top and two full columns below them. One pixel taken
// from the top row or added under it leaves the box as it is.
TEST(ShopTabBadges, AMarkFilledToExactlyItsBoundIsADot) {
  ASSERT_EQ(220.0 / 400.0, 0.55);
  for (const auto& [pixels, seen] : std::vector<std::pair<int, bool>>{{219, false}, {220, true}, {221, true}}) {
    Frame f = bar_frame();
    const int x0 = 350, y0 = 100;
    auto red = [&](int x, int y) { f.at<cv::Vec3b>(y0 + y, x0 + x) = cv::Vec3b(30, 30, 230); };
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) red(x, y);
    for (int y = 10; y < 20; ++y) red(0, y), red(19, y);
    if (pixels == 219) f.at<cv::Vec3b>(y0, x0 + 10) = cv::Vec3b(70, 70, 70);
    if (pixels == 221) red(10, 10);
    const auto b = BountyChoresMixin::_shop_tab_badges(f);
    ASSERT_EQ(b.dots.size(), seen ? 1u : 0u) << pixels;
  }
}

TEST(ShopTabBadges, EdgeMarksRightFirstAndTheLargerPerSide) {
  Frame f = bar_frame();
  edge_mark(f, 0.04, 14);
  edge_mark(f, 0.06 + 0.04, 19);  // a second, larger one at the left end
  edge_mark(f, 0.955);
  const auto b = BountyChoresMixin::_shop_tab_badges(f);
  ASSERT_EQ(b.edges.size(), 2u);
  EXPECT_EQ(b.edges[0].side, 'R');
  EXPECT_NEAR(b.edges[0].x, 0.955, 0.003);
  EXPECT_NEAR(b.edges[0].y, 0.11, 0.003);
  EXPECT_EQ(b.edges[1].side, 'L');
  EXPECT_NEAR(b.edges[1].x, 0.1, 0.003);
  EXPECT_TRUE(b.dots.empty());
}

TEST(ShopTabBadges, EdgeMarksAwayFromTheEndsOrTooSmallAreNone) {
  Frame f = bar_frame();
  edge_mark(f, 0.5);
  edge_mark(f, 0.04, 8);
  EXPECT_TRUE(BountyChoresMixin::_shop_tab_badges(f).edges.empty());
}

// A chest: a warm box with dark bands and a lid line.
void chest(Frame& f, FracPoint label) {
  const int cx = static_cast<int>(label.x * f.cols);
  const int top = static_cast<int>((label.y - 0.06) * f.rows);
  const cv::Rect box(cx - 24, top, 48, static_cast<int>(0.045 * f.rows));
  cv::rectangle(f, box, cv::Scalar(30, 140, 240), -1);
  for (int x = box.x + 8; x < box.x + box.width; x += 12)
    cv::rectangle(f, cv::Rect(x, box.y, 3, box.height), cv::Scalar(20, 50, 90), -1);
  cv::line(f, {box.x, box.y + 12}, {box.x + box.width, box.y + 12}, cv::Scalar(20, 50, 90), 3);
}

// Red counts above S and V 150 for a dot and above 140 for an edge mark.
TEST(ShopTabBadges, RedMustBeSaturatedAndBrightBeyondEachMasksBound) {
  struct Case {
    cv::Scalar colour;  // BGR, hue 0
    bool dot;
    bool edge;
  } cases[] = {
      {{0, 0, 150}, false, true},      {{0, 0, 151}, true, true},      {{0, 0, 140}, false, false},
      {{0, 0, 141}, false, true},      {{105, 105, 255}, false, true}, {{104, 104, 255}, true, true},
      {{115, 115, 255}, false, false}, {{114, 114, 255}, false, true},
  };
  for (const auto& c : cases) {
    Frame d = bar_frame();
    cv::circle(d, {360, static_cast<int>(0.086 * 1280)}, 7, c.colour, -1);
    EXPECT_EQ(BountyChoresMixin::_shop_tab_badges(d).dots.size(), c.dot ? 1u : 0u) << c.colour[0] << "," << c.colour[2];
    Frame e = bar_frame();
    cv::circle(e, {static_cast<int>(0.95 * 720), static_cast<int>(0.11 * 1280)}, 20, c.colour, -1);
    EXPECT_EQ(BountyChoresMixin::_shop_tab_badges(e).edges.size(), c.edge ? 1u : 0u)
        << c.colour[0] << "," << c.colour[2];
  }
}

TEST(ShopChestIcon, AChestAboveTheLabelAndNothingElse) {
  const FracPoint label{0.5, 0.5};
  Frame with = bar_frame();
  chest(with, label);
  EXPECT_TRUE(BountyChoresMixin::_has_shop_chest_icon(with, label));
  // Flat ground, the chest elsewhere, no frame or no target.
  EXPECT_FALSE(BountyChoresMixin::_has_shop_chest_icon(bar_frame(), label));
  EXPECT_FALSE(BountyChoresMixin::_has_shop_chest_icon(with, FracPoint{0.5, 0.8}));
  EXPECT_FALSE(BountyChoresMixin::_has_shop_chest_icon(Frame{}, label));
  EXPECT_FALSE(BountyChoresMixin::_has_shop_chest_icon(with, std::nullopt));
  // A label at the very top leaves too small a crop.
  EXPECT_FALSE(BountyChoresMixin::_has_shop_chest_icon(with, FracPoint{0.5, 0.01}));
  Frame small = bar_frame(99, 400);
  EXPECT_FALSE(BountyChoresMixin::_has_shop_chest_icon(small, label));
}

TEST(ShopChestIcon, ABrightContrastyPictureWithoutWarmthCounts) {
  const FracPoint label{0.5, 0.5};
  Frame bright = bar_frame();
  for (int i = 0; i < 6; ++i) cv::rectangle(bright, cv::Rect(330 + 10 * i, 590, 5, 60), cv::Scalar(240, 240, 240), -1);
  EXPECT_TRUE(BountyChoresMixin::_has_shop_chest_icon(bright, label));
  // The same stripes dim and low in contrast: no chest.
  Frame dim = bar_frame();
  for (int i = 0; i < 6; ++i) cv::rectangle(dim, cv::Rect(330 + 10 * i, 590, 5, 60), cv::Scalar(120, 90, 70), -1);
  EXPECT_FALSE(BountyChoresMixin::_has_shop_chest_icon(dim, label));
}

TEST(ShopChestIcon, AWarmPictureCountsEvenWhenDim) {
  const FracPoint label{0.5, 0.5};
  Frame f = bar_frame();
  const cv::Rect box(336, 563, 48, 57);
  cv::rectangle(f, box, cv::Scalar(20, 80, 150), -1);
  for (int x = box.x + 8; x < box.x + box.width; x += 12)
    cv::rectangle(f, cv::Rect(x, box.y, 3, box.height), cv::Scalar(10, 30, 60), -1);
  EXPECT_TRUE(BountyChoresMixin::_has_shop_chest_icon(f, label));
}

// The label at (0.5, 0.5) of a 720 x 1280 picture looks at columns 320..398
// and rows 552..628: 6,083 pixels, of which 305 warm ones are the 5 %.
TEST(ShopChestIcon, AWarmShareOfFivePercentIsAChest) {
  const FracPoint label{0.5, 0.5};
  for (const int warm : {305, 304}) {
    Frame f = bar_frame();
    for (int i = 0; i < 6; ++i) cv::rectangle(f, cv::Rect(330 + 10 * i, 590, 5, 60), cv::Scalar(120, 90, 70), -1);
    for (int n = 0; n < warm; ++n) f.at<cv::Vec3b>(560 + n / 61, 330 + n % 61) = cv::Vec3b(20, 80, 150);
    EXPECT_EQ(BountyChoresMixin::_has_shop_chest_icon(f, label), warm == 305) << warm;
  }
}

TEST(ShopReaders, TabNameNearestInTheBar) {
  const OcrLines rows = {{"每日 特惠", 0.2, 0.11}, {"超值礼包", 0.45, 0.11}, {"周卡", 0.45, 0.12},
                         {"ABC", 0.6, 0.11},       {"曙光基金", 0.8, 0.075}, {"顶部", 0.8, 0.145}};
  EXPECT_EQ(BountyChoresMixin::_gift_tab_name(rows, 0.19), "每日特惠");
  // Equal distances: the earlier line.
  EXPECT_EQ(BountyChoresMixin::_gift_tab_name(rows, 0.45), "超值礼包");
  // Latin-only text, the band's bounds and 0.14 away are no name.
  EXPECT_EQ(BountyChoresMixin::_gift_tab_name(rows, 0.56), "超值礼包");
  EXPECT_EQ(BountyChoresMixin::_gift_tab_name(rows, 0.8), std::nullopt);
  EXPECT_EQ(BountyChoresMixin::_gift_tab_name({{"超值礼包", 0.45, 0.11}}, 0.6), std::nullopt);
}

TEST(ShopReaders, TitleIsTheFirstCjkLineWithoutACountdown) {
  EXPECT_EQ(BountyChoresMixin::_gift_shop_title({{"剩余 2天", 0.2, 0.17},
                                                 {"活动 天数", 0.3, 0.17},
                                                 {"右侧标题", 0.6, 0.17},
                                                 {"123", 0.2, 0.18},
                                                 {"每日 特惠", 0.3, 0.18},
                                                 {"第二标题", 0.3, 0.19}}),
            "每日特惠");
  EXPECT_EQ(BountyChoresMixin::_gift_shop_title({{"每日特惠", 0.3, 0.14}, {"每日特惠", 0.3, 0.21}}), std::nullopt);
}

TEST(ShopReaders, CardsPageByTabNameOrCardWords) {
  EXPECT_TRUE(BountyChoresMixin::_shop_cards_page({}, std::string("超值月卡")));
  EXPECT_FALSE(BountyChoresMixin::_shop_cards_page({}, std::string("每日特惠")));
  EXPECT_FALSE(BountyChoresMixin::_shop_cards_page({}, std::nullopt));
  EXPECT_TRUE(BountyChoresMixin::_shop_cards_page({{"宠物周卡", 0.5, 0.5}}, std::nullopt));
  EXPECT_FALSE(BountyChoresMixin::_shop_cards_page({{"宠物周卡", 0.5, 0.10}}, std::nullopt));
  EXPECT_FALSE(BountyChoresMixin::_shop_cards_page({{"宠物周卡", 0.5, 0.95}}, std::nullopt));
}

// Two unnamed tabs are one page when their x agree to four places, rounded on
// the value the double holds (0.30045 lies just below its half), and the key
// keeps a digit after the point.
TEST(ShopReaders, AnUnnamedTabsKeyIsItsXToFourPlaces) {
  const std::pair<double, const char*> cases[] = {
      {0.08, "slot:0.08"},    {0.5, "slot:0.5"},        {0.0, "slot:0.0"},
      {0.99995, "slot:1.0"},  {0.12345, "slot:0.1235"}, {0.30045, "slot:0.3004"},
      {0.08005, "slot:0.08"}, {0.2675, "slot:0.2675"},  {0.4999949999, "slot:0.5"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(slot_key(x), want) << x;
  EXPECT_EQ(slot_key(0.30045), slot_key(0.3004));
  EXPECT_NE(slot_key(0.30045), slot_key(0.3005));
}

}  // namespace
}  // namespace bounty_chores
