#include <gtest/gtest.h>

#include <utility>

#include "sortie_rush/pages.h"
#include "testing/button_art.h"
#include "testing/march_art.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace {

using sortie_rush::Frame;
using testkit::Color;

constexpr common::FracRegion RIGHT_END{0.84, 0.925, 0.93, 0.965};
constexpr common::FracRegion LEFT_END{0.6, 0.925, 0.68, 0.965};

cv::Mat bear_march_page(Color right, Color left) {
  cv::Mat f = testkit::blank(400, 800, Color(40, 30, 20));
  testkit::fill(f, {0.55, 0.91, 0.97, 0.98}, right);
  testkit::fill(f, LEFT_END, left);
  testkit::fill(f, RIGHT_END, right);
  return f;
}

TEST(BearMarchPage, BothEndsMustBeStrictlyBlue) {
  const Color blue(230, 140, 40);
  struct Case {
    Color right, left;
    bool page;
  };
  const Case cases[] = {
      {blue, blue, true},
      {Color(230, 130, 40), Color(230, 130, 40), false},    // G = 130
      {Color(201, 140, 111), Color(201, 140, 111), false},  // B - R = 90
      {Color(201, 140, 110), Color(201, 140, 110), true},   // B - R = 91
      {Color(200, 140, 40), Color(200, 140, 40), false},    // B = 200
      {blue, Color(40, 30, 20), false},
      {Color(40, 30, 20), blue, false},
  };
  for (const auto& c : cases) EXPECT_EQ(sortie_rush::is_bear_march_page(bear_march_page(c.right, c.left)), c.page);
  EXPECT_FALSE(sortie_rush::is_bear_march_page(std::nullopt));
  EXPECT_FALSE(sortie_rush::is_bear_march_page(cv::Mat()));
  EXPECT_FALSE(sortie_rush::is_bear_march_page(testkit::blank(3, 3, blue)));
}

TEST(BearMarchPage, TheShareMustBeAboveFourFifths) {
  // A right box of 100 x 100 pixels with exactly 80 or 81 rows blue.
  for (int rows : {80, 81}) {
    cv::Mat f = testkit::blank(1000, 2500, Color(0, 0, 0));
    const cv::Rect right(840, 2312, 90, 100);  // int(0.925 * 2500) = 2312, 100 rows to 2412
    f(right) = cv::Scalar(20, 20, 20);
    f(cv::Rect(840, 2312, 90, rows)) = cv::Scalar(230, 140, 40);
    f(cv::Rect(600, 2312, 80, 100)) = cv::Scalar(230, 140, 40);
    EXPECT_NEAR(sortie_rush::blue_ratio(f, 0.84, 0.925, 0.93, 0.965), rows / 100.0, 1e-9);
    EXPECT_EQ(sortie_rush::is_bear_march_page(f), rows == 81);
  }
}

TEST(MarchPages, BrightDimAndPressedPages) {
  const cv::Mat bright = testkit::march_page(), dim = testkit::dim_march_page();
  const cv::Mat pressed = testkit::march_page(540, 960, cv::Scalar(160, 100, 40));
  EXPECT_TRUE(sortie_rush::is_march_page(bright));
  EXPECT_FALSE(sortie_rush::is_march_page(dim));
  EXPECT_TRUE(sortie_rush::is_march_page(dim, true));
  EXPECT_FALSE(sortie_rush::is_march_page(testkit::world_map(), true));
  EXPECT_TRUE(sortie_rush::is_castle_march_btn_present(bright));
  EXPECT_TRUE(sortie_rush::is_castle_march_btn_present(pressed));
  EXPECT_FALSE(sortie_rush::is_castle_march_btn_present(dim));
  EXPECT_FALSE(sortie_rush::is_march_page(std::nullopt, true));
  EXPECT_FALSE(sortie_rush::_match_march_bottom_bar(cv::Mat(), 75, 50, 35));
  // Size limits of the colour check: 120 x 60 is looked at, 119 rows is not.
  EXPECT_TRUE(sortie_rush::is_march_page(testkit::dim_march_page(60, 120), true));
  EXPECT_FALSE(sortie_rush::is_march_page(testkit::dim_march_page(60, 119), true));
  // A strip that is not navy enough fails.
  cv::Mat no_strip = dim.clone();
  no_strip(testkit::frac_rect(no_strip, 0.0, 0.82, 1.0, 0.88)).setTo(cv::Scalar(80, 80, 80));
  EXPECT_FALSE(sortie_rush::is_march_page(no_strip, true));
  // Red above blue never counts as blue: no wrap-around.
  cv::Mat red = testkit::march_page(540, 960, cv::Scalar(10, 200, 250));
  EXPECT_FALSE(sortie_rush::is_castle_march_btn_present(red));
}

TEST(MarchPages, ShareBoundariesAreStrict) {
  // Right button box of 500 x 1000: columns 420..464 (45), rows 925..964 (40).
  cv::Mat f = testkit::dim_march_page(500, 1000);
  const cv::Rect right = sortie_rush::ratio_box(f, 0.84, 0.925, 0.93, 0.965);
  ASSERT_EQ(right, cv::Rect(420, 925, 45, 40));
  // Exactly 80 % of its pixels blue: fails.
  cv::Mat edge = f.clone();
  const int total = right.area(), keep = total * 4 / 5;
  ASSERT_EQ(keep * 5, total * 4);
  int n = 0;
  for (int y = right.y; y < right.y + right.height; ++y)
    for (int x = right.x; x < right.x + right.width; ++x)
      if (n++ >= keep) edge.at<cv::Vec3b>(y, x) = cv::Vec3b(60, 70, 80);
  EXPECT_FALSE(sortie_rush::is_march_page(edge, true));
  edge.at<cv::Vec3b>(right.y + right.height - 1, right.x + right.width - 1) = cv::Vec3b(80, 55, 15);
  EXPECT_TRUE(sortie_rush::is_march_page(edge, true));
}

// The navy strip above the button: B must exceed R + 15 and R stay below the
// caller's limit (45 darkened, 55 pressed), over more than the caller's share.
TEST(MarchPages, NavyStripBoundariesAreStrict) {
  auto with_strip = [](cv::Mat f, cv::Scalar bgr) {
    f(sortie_rush::ratio_box(f, 0.05, 0.83, 0.95, 0.87)).setTo(bgr);
    return f;
  };
  struct Case {
    cv::Scalar strip;
    bool dim, pressed;
  } cases[] = {
      {{90, 50, 30}, true, true},   {{45, 50, 30}, false, false},   // B = R + 15
      {{46, 50, 30}, true, true},   {{100, 50, 45}, false, true},   // R = 45
      {{100, 50, 44}, true, true},  {{100, 50, 55}, false, false},  // R = 55
      {{100, 50, 54}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sortie_rush::is_march_page(with_strip(testkit::dim_march_page(), c.strip), true), c.dim) << c.strip;
    EXPECT_EQ(sortie_rush::is_castle_march_btn_present(
                  with_strip(testkit::march_page(540, 960, cv::Scalar(160, 100, 40)), c.strip)),
              c.pressed)
        << c.strip;
  }
  // A navy share of exactly 0.55 fails; one pixel more passes.
  cv::Mat f = testkit::dim_march_page(1000, 1000);
  const cv::Rect strip = sortie_rush::ratio_box(f, 0.05, 0.83, 0.95, 0.87);
  const int keep = strip.area() * 11 / 20;
  ASSERT_EQ(keep * 20, strip.area() * 11);
  for (int extra : {0, 1}) {
    cv::Mat g = f.clone();
    int n = 0;
    for (int y = strip.y; y < strip.y + strip.height; ++y)
      for (int x = strip.x; x < strip.x + strip.width; ++x)
        g.at<cv::Vec3b>(y, x) = n++ < keep + extra ? cv::Vec3b(90, 50, 30) : cv::Vec3b(60, 70, 80);
    EXPECT_EQ(sortie_rush::is_march_page(g, true), extra == 1);
  }
}

TEST(RoyalCity, ChangeSignalsInTheirOrder) {
  const cv::Mat base = testkit::march_page();
  auto state = [&](const cv::Mat& f, double thresh = sortie_rush::CASTLE_DIFF_THRESH) {
    return sortie_rush::check_castle_march_state(f, base, thresh);
  };
  auto st = state(base);
  EXPECT_TRUE(st.active);
  EXPECT_EQ(st.reason, "ok");
  EXPECT_EQ(sortie_rush::check_castle_march_state(base).reason, "ok");
  EXPECT_EQ(sortie_rush::check_castle_march_state(std::nullopt, base).reason, "march_btn_gone");
  // Header band moved by a uniform 4: exactly the threshold.
  cv::Mat hdr = base.clone();
  hdr(sortie_rush::ratio_box(hdr, 0.02, 0.01, 0.75, 0.048)) += cv::Scalar(4, 4, 4);
  st = state(hdr);
  EXPECT_FALSE(st.active);
  EXPECT_DOUBLE_EQ(st.diff, 4.0);
  EXPECT_EQ(st.reason, "header_changed(4.0)");
  EXPECT_FALSE(sortie_rush::is_castle_march_active(hdr, base));
  EXPECT_TRUE(sortie_rush::is_castle_march_active(hdr, base, 4.1));
  cv::Mat strip = base.clone();
  strip(sortie_rush::ratio_box(strip, 0.05, 0.835, 0.45, 0.868)) += cv::Scalar(4, 4, 4);
  EXPECT_EQ(state(strip).reason, "ok");  // 4.0 < 4.5
  strip(sortie_rush::ratio_box(strip, 0.05, 0.835, 0.45, 0.868)) += cv::Scalar(1, 1, 1);
  EXPECT_EQ(state(strip).reason, "strip_changed(5.0)");
  EXPECT_EQ(state(strip, 6.0).reason, "ok");
  // The strip's floor is 4.5 itself: half the band moved by 9 is exactly it,
  // one column fewer is under it.
  const cv::Rect band = sortie_rush::ratio_box(base, 0.05, 0.835, 0.45, 0.868);
  ASSERT_EQ(band.width % 2, 0);
  cv::Mat half = base.clone();
  half(cv::Rect(band.x, band.y, band.width / 2, band.height)) += cv::Scalar(9, 9, 9);
  st = state(half);
  EXPECT_DOUBLE_EQ(sortie_rush::march_strip_diff(half, base), 4.5);
  EXPECT_FALSE(st.active);
  EXPECT_DOUBLE_EQ(st.diff, 4.5);
  EXPECT_EQ(st.reason, "strip_changed(4.5)");
  EXPECT_EQ(state(half, 4.6).reason, "ok") << "a threshold above the floor counts";
  cv::Mat under = base.clone();
  under(cv::Rect(band.x, band.y, band.width / 2 - 1, band.height)) += cv::Scalar(9, 9, 9);
  EXPECT_LT(sortie_rush::march_strip_diff(under, base), 4.5);
  EXPECT_GT(sortie_rush::march_strip_diff(under, base), 4.4);
  EXPECT_EQ(state(under).reason, "ok");
  // Both changed: the header names it. Button gone: that first, with the larger diff.
  cv::Mat both = hdr.clone();
  both(sortie_rush::ratio_box(both, 0.05, 0.835, 0.45, 0.868)) += cv::Scalar(9, 9, 9);
  EXPECT_EQ(state(both).reason, "header_changed(4.0)");
  cv::Mat gone = both.clone();
  gone(sortie_rush::ratio_box(gone, 0.5, 0.9, 1.0, 1.0)).setTo(cv::Scalar(60, 70, 80));
  st = state(gone);
  EXPECT_EQ(st.reason, "march_btn_gone");
  EXPECT_NEAR(st.diff, 9.0 * 1.0, 4.5);
  // Another size reads no difference.
  EXPECT_EQ(sortie_rush::march_header_diff(testkit::march_page(270, 480), base), 0.0);
  EXPECT_EQ(sortie_rush::_roi_mean_diff(base, base, 0.5, 0.4, 0.0, 1.0), 0.0);
  // A band past the bottom or right edge is cut there: only its part inside counts.
  cv::Mat low = base.clone();
  low.rowRange(low.rows / 2, low.rows) += cv::Scalar(6, 6, 6);
  EXPECT_DOUBLE_EQ(sortie_rush::_roi_mean_diff(low, base, 0.5, 1.5, 0.0, 1.0), 6.0);
  EXPECT_DOUBLE_EQ(sortie_rush::_roi_mean_diff(low, base, 0.5, 1.0, 0.5, 2.0), 6.0);
  EXPECT_EQ(sortie_rush::_roi_mean_diff(low, base, 1.2, 1.5, 0.0, 1.0), 0.0);
}

TEST(WorldMap, SubpageHeaderAndQueueRows) {
  EXPECT_TRUE(sortie_rush::is_subpage_header(testkit::subpage()));
  EXPECT_FALSE(sortie_rush::is_subpage_header(testkit::world_map()));
  EXPECT_FALSE(sortie_rush::is_subpage_header(std::nullopt));
  cv::Mat px(960, 540, CV_8UC3, cv::Scalar(0, 0, 0));
  struct Case {
    cv::Vec3b bgr;
    bool dark_blue;
  } pixels[] = {
      {{150, 0, 54}, true}, {{151, 0, 54}, false}, {{150, 0, 55}, false}, {{89, 0, 54}, false}, {{55, 0, 19}, true}};
  for (const auto& c : pixels) {
    px.setTo(cv::Scalar(c.bgr[0], c.bgr[1], c.bgr[2]));
    EXPECT_EQ(sortie_rush::is_subpage_header(px), c.dark_blue) << int(c.bgr[0]) << "," << int(c.bgr[2]);
  }
  // A dark-blue share of exactly 0.72 is not a header; one pixel more is.
  cv::Mat big(1000, 1000, CV_8UC3, cv::Scalar(50, 50, 50));
  const cv::Rect box = sortie_rush::ratio_box(big, 0.15, 0.015, 0.85, 0.05);
  const int keep = box.area() * 18 / 25;
  ASSERT_EQ(keep * 25, box.area() * 18);
  for (int extra : {0, 1}) {
    cv::Mat g = big.clone();
    int n = 0;
    for (int y = box.y; y < box.y + box.height && n < keep + extra; ++y)
      for (int x = box.x; x < box.x + box.width && n < keep + extra; ++x, ++n) g.at<cv::Vec3b>(y, x) = {110, 60, 25};
    EXPECT_EQ(sortie_rush::is_subpage_header(g), extra == 1);
  }
  using P = common::FracPoint;
  EXPECT_EQ(sortie_rush::queue_pos(1), (P{0.306, 0.229}));
  EXPECT_EQ(sortie_rush::queue_pos(0), sortie_rush::queue_pos(-3));
  EXPECT_EQ(sortie_rush::queue_pos(9), sortie_rush::queue_pos(6));
  EXPECT_DOUBLE_EQ(sortie_rush::queue_pos(6).y, 0.229 + 5 * 0.04745);
  EXPECT_EQ(sortie_rush::queue_pos(2.9), sortie_rush::queue_pos(2));
  for (int rows : {0, 1, 2, 6}) {
    cv::Mat map = testkit::world_map();
    testkit::draw_queue_rows(map, rows);
    EXPECT_EQ(sortie_rush::detect_queue_row(map), std::max(rows, 1)) << rows;
  }
  // Row 1 free: 1, whatever lies below it.
  cv::Mat gap = testkit::world_map();
  testkit::draw_queue_rows(gap, 6);
  gap(testkit::frac_rect(gap, 0.0, 0.229 - 0.02, 0.5, 0.229 + 0.02)).setTo(cv::Scalar(70, 120, 90));
  EXPECT_EQ(sortie_rush::detect_queue_row(gap), 1);
  // The button test has no hue: orange buttons count like blue ones.
  cv::Mat orange = testkit::world_map();
  testkit::draw_queue_rows(orange, 3);
  for (int r = 0; r < 3; ++r) {
    const double fy = 0.229 + r * 0.04745;
    orange(testkit::frac_rect(orange, 0.28, fy - 0.017, 0.35, fy + 0.017)).setTo(cv::Scalar(30, 140, 230));
  }
  EXPECT_EQ(sortie_rush::detect_queue_row(orange), 3);
  cv::Mat row4 = testkit::world_map();
  testkit::draw_queue_rows(row4, 4);
  row4(testkit::frac_rect(row4, 0.0, 0.3239 - 0.02, 0.5, 0.3239 + 0.02)).setTo(cv::Scalar(70, 120, 90));
  EXPECT_EQ(sortie_rush::detect_queue_row(row4), 2);
  EXPECT_EQ(sortie_rush::detect_queue_row(cv::Mat(119, 540, CV_8UC3)), 1);
}

TEST(WorldMap, AnOccupiedRowHoldsItsSharesAtTheirEdges) {
  // A row counts with 35 % of its button box saturated and bright and 22 % of
  // its bar box dark, both bounds included; one pixel under either does not.
  const cv::Mat grey(1000, 1000, CV_8UC3, cv::Scalar(200, 200, 200));
  auto at = [](double r, int size) { return static_cast<int>(r * size); };
  auto boxes = [&](int row) {
    const double fy = sortie_rush::QUEUE_Y0 + (row - 1) * sortie_rush::QUEUE_DY;
    const cv::Rect button(at(0.28, 1000), at(fy - 0.014, 1000), at(0.34, 1000) - at(0.28, 1000),
                          at(fy + 0.014, 1000) - at(fy - 0.014, 1000));
    const cv::Rect bar(at(0.04, 1000), at(fy - 0.015, 1000), at(0.27, 1000) - at(0.04, 1000),
                       at(fy + 0.015, 1000) - at(fy - 0.015, 1000));
    return std::pair{button, bar};
  };
  const cv::Scalar bright(230, 140, 30), dark(50, 50, 50);
  const auto [b1, c1] = boxes(1);
  const auto [b2, c2] = boxes(2);
  const int button_edge = b2.area() * 35 / 100, bar_edge = c2.area() * 22 / 100;
  ASSERT_EQ(button_edge * 100, b2.area() * 35);
  ASSERT_EQ(bar_edge * 100, c2.area() * 22);
  struct Case {
    int button, bar, row;
  } cases[] = {{button_edge, bar_edge, 2}, {button_edge - 1, bar_edge, 1}, {button_edge, bar_edge - 1, 1}};
  for (const auto& c : cases) {
    cv::Mat f = grey.clone();
    testkit::paint_first(f, b1, b1.area(), bright);
    testkit::paint_first(f, c1, c1.area(), dark);
    testkit::paint_first(f, b2, c.button, bright);
    testkit::paint_first(f, c2, c.bar, dark);
    EXPECT_EQ(sortie_rush::detect_queue_row(f), c.row) << c.button << " " << c.bar;
  }
}

TEST(FortressMatcher, OrangeButtonOnItsOwnCanvas) {
  testkit::TempDir dir;
  auto path = testkit::write_button_template(dir / "f.png", 130, 46, testkit::BUTTON_ORANGE);
  sortie_rush::FortressMarchMatcher m(path.string());
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.canvas_size, (std::pair<int, int>{251, 446}));
  EXPECT_EQ(m.color_mode, "orange");
  cv::Mat f = testkit::game_backdrop(540, 960);
  testkit::draw_button(f, testkit::scaled_rect(158, 520, 130, 46, 446, 793, 540, 960), testkit::BUTTON_ORANGE);
  auto hit = m.match(f, sortie_rush::FORTRESS_CONFIDENCE_MIN);
  ASSERT_TRUE(hit.ok) << hit.score;
  EXPECT_NEAR(hit.cx, (158 + 65) * 540.0 / 446, 4);
  cv::Mat blue = testkit::game_backdrop(540, 960);
  testkit::draw_button(blue, testkit::scaled_rect(158, 520, 130, 46, 446, 793, 540, 960), testkit::BUTTON_BLUE);
  EXPECT_FALSE(m.match(blue, 0.78).ok);
  EXPECT_EQ(sortie_rush::FortressMarchMatcher().image_path, "assets/fortress_march.png");
}

}  // namespace
