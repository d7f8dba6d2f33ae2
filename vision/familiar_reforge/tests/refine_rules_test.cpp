// The refine readers' rules that need no OCR: calibration, crops, colour
// masks, row runs and signs, number parsers, tiers, corrections, slot fitting
// and the keep-or-re-roll decision.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "familiar_reforge/refine_reading.h"

namespace familiar_reforge {
namespace {

using Json = nlohmann::ordered_json;
using detail::_crop;
using detail::_crop_rect;

struct CalibReset {
  ~CalibReset() { apply_calibration(); }
};

cv::Mat hsv_patch(int w, int h, int hue, int sat, int val) {
  cv::Mat hsv(h, w, CV_8UC3, cv::Scalar(hue, sat, val)), bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  return bgr;
}

// ---- calibration ---------------------------------------------------------

TEST(RefineCalibration, ResetsThenTakesOverKnownConvertibleKeys) {
  CalibReset reset;
  apply_calibration(Json{{"dx", 0.3}, {"sy", 2.0}});
  EXPECT_EQ(apply_calibration(Json{{"dx", 0.01}}), (Calibration{0.01, 0.0, 1.0, 1.0}));
  EXPECT_EQ(apply_calibration(Json{{"dy", "0.02"}, {"sx", "wide"}, {"sy", Json::array()}, {"zz", 5}}),
            (Calibration{0.0, 0.02, 1.0, 1.0}));
  // True and false are the numbers 1 and 0.
  EXPECT_EQ(apply_calibration(Json{{"dx", true}, {"sy", false}}), (Calibration{1.0, 0.0, 1.0, 0.0}));
  EXPECT_EQ(apply_calibration(Json{{"dx", "-1e-2"}, {"dy", " 0.5 "}}), (Calibration{-0.01, 0.5, 1.0, 1.0}));
  // Numbers as the text gives them, whatever they are; notations that are no
  // decimal number keep the default.
  const Calibration odd = apply_calibration(Json{{"dx", "nan"}, {"sx", "inf"}, {"sy", "1e999"}, {"dy", "0x10"}});
  EXPECT_TRUE(std::isnan(odd.dx));
  EXPECT_EQ(odd.sx, HUGE_VAL);
  EXPECT_EQ(odd.sy, HUGE_VAL);
  EXPECT_EQ(odd.dy, 0.0);
  // Any length in either case is the number it spells: too small for a double
  // is 0, too large its infinity, a long fraction its value.
  const std::string ones = "1" + std::string(400, '0');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  struct Case {
    std::string text;
    double want;
  } cases[] = {
      {"1E-400", 0.0},  {"-1E-400", -0.0},       {"1e-400", 0.0},    {"2.5E-1", 0.25},      {"1E400", HUGE_VAL},
      {ones, HUGE_VAL}, {"-" + ones, -HUGE_VAL}, {tiny, 0.0},        {tiny + "E402", 10.0}, {ones + "e-400", 1.0},
      {"+-0.5", 1.0},   {"1_0", 10.0},           {"1_0.2_5", 10.25}, {"1__0", 1.0},         {"_1", 1.0},
      {"1_", 1.0},
  };
  for (const auto& c : cases) {
    const double got = apply_calibration(Json{{"sx", c.text}}).sx;
    EXPECT_EQ(got, c.want) << c.text.substr(0, 30);
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.text.substr(0, 30);
    EXPECT_EQ(std::isinf(c.want), std::isinf(detail::_cal_x(0.14))) << c.text.substr(0, 30);
  }
  EXPECT_EQ(apply_calibration(Json::object()), Calibration{});
  EXPECT_EQ(apply_calibration(), Calibration{});
  EXPECT_EQ(CALIB(), Calibration{});
  Calibration copy = apply_calibration(Json{{"sx", 1.5}});
  copy.sx = 9.0;
  EXPECT_EQ(CALIB().sx, 1.5) << copy.sx;
  EXPECT_EQ(calibration_json(CALIB()), (Json{{"dx", 0.0}, {"dy", 0.0}, {"sx", 1.5}, {"sy", 1.0}}));
}

TEST(RefineCalibration, MapsRatiosRowsAndTapPoints) {
  CalibReset reset;
  for (double x : {-0.3, 0.0, 0.14, 0.5, 0.97, 1.4}) EXPECT_DOUBLE_EQ(detail::_cal_x(x), x);
  for (int i = 0; i < PET_ROWS; ++i) EXPECT_DOUBLE_EQ(row_ys_calibrated()[i], FALLBACK_ROW_YS[i]);
  EXPECT_EQ(buttons_calibrated().dlg_no_remind, BTN_DLG_NO_REMIND);
  EXPECT_EQ(buttons_calibrated().refine, BTN_REFINE);

  apply_calibration(Json{{"sx", 1.1}, {"dx", 0.01}});
  EXPECT_NEAR(detail::_cal_x(0.14), 0.114, 1e-12);
  EXPECT_NEAR(detail::_cal_x(0.5), 0.51, 1e-12);
  EXPECT_NEAR(buttons_calibrated().replace.x, 0.5 + 0.202 * 1.1 + 0.01, 1e-12);

  apply_calibration(Json{{"sy", 0.9}, {"dy", -0.02}});
  const double want[] = {0.35373, 0.40944, 0.46416, 0.51987, 0.57684, 0.63255};
  for (int i = 0; i < PET_ROWS; ++i) EXPECT_NEAR(row_ys_calibrated()[i], want[i], 1e-6);

  apply_calibration(Json{{"sx", 0}, {"dx", 0.2}});
  EXPECT_DOUBLE_EQ(detail::_cal_x(0.9), 0.7);
}

// ---- crops and masks ------------------------------------------------------

TEST(RefineCrop, RoundsHalvesToEvenClampsAndRefusesTinyBoxes) {
  struct Case {
    cv::Size size;
    double x1, y1, x2, y2;
    cv::Rect want;  // empty: refused
  } cases[] = {
      {{10, 10}, 0.25, 0.0, 0.75, 1.0, {2, 0, 6, 10}},       // N(2.5)=2, N(7.5)=8
      {{100, 100}, -0.2, -0.2, 0.5, 0.5, {0, 0, 50, 50}},    // negatives clamp to 0
      {{100, 100}, 0.3, 0.3, 0.3, 0.5, {}},                  // zero width
      {{100, 100}, 1.0, 0.0, 1.2, 1.0, {}},                  // starts at the right edge
      {{100, 100}, 0.6, 0.6, 0.4, 0.8, {}},                  // inverted
      {{100, 100}, 0.10, 0.10, 0.12, 0.12, {10, 10, 2, 2}},  // exactly 2 x 2
      {{100, 100}, 0.10, 0.10, 0.11, 0.12, {}},              // one pixel wide
      {{100, 100}, -1e300, 0.0, 1e300, 1.0, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
    EXPECT_EQ(_crop_rect(c.size, c.x1, c.y1, c.x2, c.y2), c.want);
  }
  cv::Mat img(100, 100, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat view = _crop(img, 0.1, 0.1, 0.5, 0.5);
  view.setTo(cv::Scalar(9, 9, 9));
  EXPECT_EQ(img.at<cv::Vec3b>(20, 20), cv::Vec3b(9, 9, 9)) << "a crop is a view";
  EXPECT_TRUE(_crop(cv::Mat(), 0, 0, 1, 1).empty());
}

TEST(RefineMasks, FixedBoundsAreInclusive) {
  // A sweep of colours: every pixel's mask bits must follow its own HSV, so a
  // bound moved by one shows on the colours that land on it.
  cv::Mat bgr(1, 86 * 86 * 86, CV_8UC3);
  int n = 0;
  for (int b = 0; b < 256; b += 3)
    for (int g = 0; g < 256; g += 3)
      for (int r = 0; r < 256; r += 3) bgr.at<cv::Vec3b>(0, n++) = cv::Vec3b(b, g, r);
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  const auto m = detail::_hsv_masks(bgr);
  int edges = 0;
  for (int i = 0; i < n; ++i) {
    const cv::Vec3b p = hsv.at<cv::Vec3b>(0, i);
    const bool vivid = p[1] >= 90 && p[2] >= 90;
    const bool green = vivid && p[0] >= 40 && p[0] <= 90;
    const bool red = vivid && (p[0] <= 12 || p[0] >= 168);
    edges += vivid && (p[1] == 90 || p[2] == 90) && (p[0] == 40 || p[0] == 90 || p[0] == 12 || p[0] == 168);
    ASSERT_EQ(m.green.at<unsigned char>(0, i) != 0, green)
        << "H" << int(p[0]) << " S" << int(p[1]) << " V" << int(p[2]);
    ASSERT_EQ(m.red.at<unsigned char>(0, i) != 0, red) << "H" << int(p[0]) << " S" << int(p[1]) << " V" << int(p[2]);
  }
  EXPECT_GT(edges, 0) << "the sweep reaches the bounds";
}

TEST(RefineMasks, AdaptiveFloorDropsTheCardBackground) {
  cv::Mat card = hsv_patch(5, 4, 60, 110, 200);  // 20 pixels all S 110
  EXPECT_EQ(cv::countNonZero(detail::_hsv_masks(card).green), 20);
  EXPECT_EQ(cv::countNonZero(detail::_hsv_masks(card, true).green), 0) << "floor 110 and strict";
  cv::Mat small = hsv_patch(19, 1, 60, 110, 200);
  EXPECT_EQ(cv::countNonZero(detail::_hsv_masks(small, true).green), 19) << "under 20 pixels: fixed floor";
  // A little vivid red text on the greenish card: only the text passes.
  cv::Mat mixed = hsv_patch(20, 10, 60, 110, 200);
  hsv_patch(4, 10, 0, 230, 230).copyTo(mixed(cv::Rect(0, 0, 4, 10)));
  auto m = detail::_hsv_masks(mixed, true);
  EXPECT_EQ(cv::countNonZero(m.red), 40);
  EXPECT_EQ(cv::countNonZero(m.green), 0);
}

TEST(RefineMasks, OnePassCountsEqualTheMasks) {
  const auto same = [](const cv::Mat& bgr, bool adaptive, const std::string& what) {
    const auto m = detail::_hsv_masks(bgr, adaptive);
    const detail::MaskCounts want{cv::countNonZero(m.green), cv::countNonZero(m.red)};
    const detail::MaskCounts got = detail::_hsv_counts(bgr, adaptive);
    EXPECT_EQ(got.green, want.green) << what << (adaptive ? " adaptive" : "");
    EXPECT_EQ(got.red, want.red) << what << (adaptive ? " adaptive" : "");
  };
  cv::Mat sweep(1, 86 * 86 * 86, CV_8UC3);
  int n = 0;
  for (int b = 0; b < 256; b += 3)
    for (int g = 0; g < 256; g += 3)
      for (int r = 0; r < 256; r += 3) sweep.at<cv::Vec3b>(0, n++) = cv::Vec3b(b, g, r);
  for (bool adaptive : {false, true}) same(sweep, adaptive, "sweep");
  cv::Mat mixed = hsv_patch(20, 10, 60, 110, 200);
  hsv_patch(4, 10, 0, 230, 230).copyTo(mixed(cv::Rect(0, 0, 4, 10)));
  for (bool adaptive : {false, true}) {
    same(hsv_patch(5, 4, 60, 110, 200), adaptive, "card");
    same(hsv_patch(19, 1, 60, 110, 200), adaptive, "small");
    same(mixed, adaptive, "mixed");
  }
  // Random patches whose saturation floor lands between two levels, above
  // and at their median: the strict and the fractional floors.
  cv::RNG rng(11);
  for (int i = 0; i < 200; ++i) {
    cv::Mat hsv(3 + i % 17, 5 + i % 23, CV_8UC3);
    for (int r = 0; r < hsv.rows; ++r)
      for (int c = 0; c < hsv.cols; ++c)
        hsv.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uchar>(rng.uniform(0, 180)),
                                            static_cast<uchar>(rng.uniform(80 + i % 40, 140 + i % 100)),
                                            static_cast<uchar>(rng.uniform(60, 256)));
    cv::Mat bgr;
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
    same(bgr, true, "random " + std::to_string(i));
  }
}

// ---- rows ------------------------------------------------------------------

// A frame whose sign band holds green marks on the given strip rows.
cv::Mat strip_frame(const std::vector<std::pair<int, int>>& runs, int pixels_per_row = 6) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  const int y0 = 335;  // PANEL_Y top on a 1000 px frame
  for (const auto& [a, b] : runs) f(cv::Rect(800, y0 + a, pixels_per_row, b - a + 1)).setTo(cv::Scalar(0, 220, 0));
  return f;
}

TEST(RefineRows, RunsNeedTwoRowsAndExactCount) {
  auto ys = detect_row_ys(strip_frame({{10, 10}, {20, 25}}), 1);
  ASSERT_TRUE(ys);
  EXPECT_NEAR((*ys)[0], 0.335 + 22.5 / 390.0 * 0.39, 1e-12);
  EXPECT_EQ(detect_row_ys(strip_frame({{10, 14}, {16, 20}}), 2)->size(), 2u) << "one empty row splits";
  EXPECT_TRUE(detect_row_ys(strip_frame({{380, 389}}), 1)) << "a run reaching the bottom counts";
  EXPECT_FALSE(detect_row_ys(strip_frame({{10, 20}}, 1), 1)) << "one coloured pixel is no hit";
  std::vector<std::pair<int, int>> six, five, seven;
  for (int i = 0; i < 7; ++i) {
    (i < 6 ? six : seven).emplace_back(10 + 55 * i, 20 + 55 * i);
    if (i < 5) five.emplace_back(10 + 55 * i, 20 + 55 * i);
  }
  seven.insert(seven.begin(), six.begin(), six.end());
  EXPECT_TRUE(detect_row_ys(strip_frame(six)));
  EXPECT_FALSE(detect_row_ys(strip_frame(five)));
  EXPECT_FALSE(detect_row_ys(strip_frame(seven)));
  EXPECT_FALSE(detect_row_ys(cv::Mat(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40))));
}

// A frame with g green and r red vivid pixels in the sign band of row 0.5.
cv::Mat sign_frame(int g, int r) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  for (int i = 0; i < g; ++i) f.at<cv::Vec3b>(490 + i / 200, 720 + i % 200) = cv::Vec3b(0, 230, 0);
  for (int i = 0; i < r; ++i) f.at<cv::Vec3b>(505 + i / 200, 720 + i % 200) = cv::Vec3b(0, 0, 230);
  return f;
}

TEST(RefineRows, SignTable) {
  struct Case {
    int g, r, sign;
  } cases[] = {{0, 0, 0},   {3, 3, 0},    {30, 0, 1},   {0, 5, -1},   {5, 6, -1},   {50, 12, -1},
               {12, 50, 1}, {20, 20, -1}, {100, 11, 1}, {200, 20, 1}, {100, 12, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "g" << c.g << " r" << c.r);
    EXPECT_EQ(row_sign(sign_frame(c.g, c.r), 0.5), c.sign);
  }
  // Mostly vivid green with hardly any red is background, not a change.
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(0, 230, 0));
  EXPECT_EQ(row_sign(f, 0.5), 0);
  EXPECT_EQ(row_sign(f, 1.2), 0) << "band off the frame";
}

// The sign of one change text's box: four pixels of a colour decide, a tie is
// green, and a box mostly green with hardly any red is background.
TEST(RefineRows, BoxSignTable) {
  struct Case {
    int g, r, sign;
  } cases[] = {{3, 3, 0}, {4, 4, 1}, {4, 5, -1}, {0, 4, -1}, {4, 0, 1}};
  const FracRegion box{0.7, 0.48, 0.95, 0.52};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "g" << c.g << " r" << c.r);
    EXPECT_EQ(detail::_sign_in_box(sign_frame(c.g, c.r), box), c.sign);
  }
  // A 4 x 4 box (too small for the adaptive floor): 13 green and 3 red is
  // background; 12 green and 4 red is decided by the counts.
  for (const auto& [red, sign] : {std::pair{3, 0}, std::pair{4, 1}}) {
    cv::Mat f(100, 100, CV_8UC3, cv::Scalar(0, 230, 0));
    for (int i = 0; i < red; ++i) f.at<cv::Vec3b>(50 + i, 50) = cv::Vec3b(0, 0, 230);
    EXPECT_EQ(detail::_sign_in_box(f, FracRegion{0.5, 0.5, 0.54, 0.54}), sign) << red << " red";
  }
  EXPECT_EQ(detail::_sign_in_box(sign_frame(30, 0), FracRegion{0.7, 0.5, 0.71, 0.5}), 0) << "box under 2 px";
}

TEST(RefineRows, ResultDeltasStopAtTheFirstColouredRow) {
  cv::Mat f(960, 540, CV_8UC3, cv::Scalar(40, 40, 40));
  EXPECT_FALSE(has_result_deltas(f));
  EXPECT_FALSE(has_result_deltas(cv::Mat()));
  const int y = static_cast<int>(FALLBACK_ROW_YS[5] * 960);
  f(cv::Rect(420, y - 5, 30, 10)).setTo(cv::Scalar(0, 0, 230));
  EXPECT_TRUE(has_result_deltas(f)) << "only the last row coloured";
  std::vector<double> five(5, 0.1), six(6, 0.1);
  EXPECT_TRUE(has_result_deltas(f, &five)) << "five rows: the fallback rows are sampled";
  EXPECT_FALSE(has_result_deltas(f, &six));
}

// ---- parsers -------------------------------------------------------------

TEST(RefineParsers, ChangeMagnitudes) {
  struct Case {
    std::string text;
    double limit;
    std::optional<double> want;
  } cases[] = {
      {"+0.07%", 0.99, 0.07},
      {"-0,09%", 0.99, 0.09},
      {"+0'07%", 0.99, 0.07},
      {"+0:07%", 0.99, 0.07},
      {"+.07%", 0.99, 0.07},
      {"0.99%", 0.99, 0.99},
      {"1.25%", 0.99, {}},
      {"2%", 0.99, {}},
      {"+0..07%", 0.99, 0.0},  // the first number is 0
      {"1.2.3", 0.99, {}},
      {"", 0.99, {}},
      {"%", 0.99, {}},
      {"+.07%", 50.0, 7.0},
      {"1.25%", 50.0, 1.25},
      {"０.０７%", 0.99, 0.07},
      {" -0.0 2%", 0.99, 0.0},
      {"0\u00b705", 0.99, 0.05},
      {"99999999999999999999999", 1e300, 1e23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = detail::_parse_number(c.text, c.limit);
    ASSERT_EQ(v.has_value(), c.want.has_value());
    if (v) {
      EXPECT_NEAR(*v, *c.want, 1e-9 * std::max(1.0, *c.want));
    }
  }
}

TEST(RefineParsers, BoxChangeMagnitudes) {
  struct Case {
    std::string text;
    std::optional<double> want;
  } cases[] = {{"-0.02%", 0.02},      {"+0.02%", 0.02}, {"-.05%", 0.05}, {"0,03%", 0.03}, {"0.99%", 0.99},
               {"\u00b10.04%", 0.04}, {"1.25%", {}},    {"2%", {}},      {"", {}},        {"%", {}},
               {"+0..07%", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = detail::_delta_mag(c.text);
    ASSERT_EQ(v.has_value(), c.want.has_value());
    if (v) {
      EXPECT_NEAR(*v, *c.want, 1e-12);
    }
  }
}

TEST(RefineParsers, ValuePairs) {
  struct Case {
    std::string text;
    std::optional<AttrPair> want;
  } cases[] = {
      {"8.15%/13.41%", AttrPair{8.15, 13.41}},
      {"8,15%/13,41%", AttrPair{8.15, 13.41}},
      {"8.15% I 13.41%", AttrPair{8.15, 13.41}},
      {"8.15 % | 13.41 %", AttrPair{8.15, 13.41}},
      {"8.15%l13.41", AttrPair{8.15, 13.41}},
      {"8.15%\\13.41", AttrPair{8.15, 13.41}},
      {"12.3%/45.6%/7.8%", AttrPair{12.3, 45.6}},
      {"8.15%-13.41%", {}},
      {"0.03%/12.00%", {}},
      {"8.15%/0.90%", {}},
      {"8.15%/250.00%", {}},
      {"13.42%/13.41%", AttrPair{13.42, 13.41}},
      {"13.50%/13.41%", {}},
      {".8.15/13.41", {}},
      {"", {}},
      {"８.１５%/１３.４１%", AttrPair{8.15, 13.41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = detail::_parse_attr_pair_text(c.text);
    ASSERT_EQ(v.has_value(), c.want.has_value());
    if (v) {
      EXPECT_NEAR(v->cur, c.want->cur, 1e-12);
      EXPECT_NEAR(v->cap, c.want->cap, 1e-12);
    }
  }
  EXPECT_TRUE(detail::_valid_attr_pair(0.05, 1.0));
  EXPECT_TRUE(detail::_valid_attr_pair(1.02, 1.0));
  EXPECT_FALSE(detail::_valid_attr_pair(0.049, 1.0));
  EXPECT_FALSE(detail::_valid_attr_pair(1.03, 1.0));
  EXPECT_FALSE(detail::_valid_attr_pair(5.0, 0.99));
  EXPECT_FALSE(detail::_valid_attr_pair(5.0, 200.01));
  EXPECT_FALSE(detail::_valid_attr_pair(std::nullopt, 10.0));
  for (const char* s : {"8.15", "8'15", "8,15"}) EXPECT_DOUBLE_EQ(*detail::_num(s), 8.15) << s;
  EXPECT_FALSE(detail::_num("8.1.5"));
  // The whole text as a real number reads it: of any length, in any script.
  EXPECT_EQ(detail::_num(std::string(400, '9')), HUGE_VAL);
  EXPECT_EQ(detail::_num("inf"), HUGE_VAL);
  EXPECT_DOUBLE_EQ(*detail::_num("８'１５"), 8.15);
  EXPECT_DOUBLE_EQ(*detail::_num("1_0'5"), 10.5);
  EXPECT_FALSE(detail::_num("1__0"));
}

TEST(RefineParsers, Captions) {
  struct Case {
    const char* t;
    bool reroll, replace, refine;
  } cases[] = {{"重新洗炼", true, false, false},  {"重洗", true, false, false},     {"新洗炼", true, false, false},
               {"洗炼", false, false, true},      {"高级洗炼", false, false, true}, {"重新", false, false, false},
               {"自动洗炼", false, false, false}, {"替换", false, true, false},     {"重炼洗", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(detail::_is_reroll(c.t), c.reroll);
    EXPECT_EQ(detail::_is_replace(c.t), c.replace);
    EXPECT_EQ(detail::_is_refine(c.t), c.refine);
  }
}

TEST(RefineParsers, StoneTexts) {
  struct Case {
    std::string text;
    std::optional<long long> line, box;
  } cases[] = {
      {"317/1", 317, 317},
      {"1,234/1", 1234, 1234},
      {"1.234/1", 1234, 1234},
      {"1'234/1", 1234, 1234},
      {"12345/1", 12345, 12345},
      {"12,34/1", {}, 12},
      {"12345678/1", {}, 12345678},
      {"8.15%/13.41%", {}, 8},
      {"317 / 1", 317, 317},
      {"317I1", 317, 317},  // no slash for the box: its first number
      {"317l1", 317, 317},
      {"1/1000", {}, 1},
      {"1.500/1", 1500, 1500},
      {"1.5/1", {}, 1},
      {"8.5/1", {}, 8},
      {"", {}, {}},
      {"821", {}, 821},  // a box text that lost its slash is read whole
      {"82|1", 82, 82},
      {"/1", {}, {}},
      // Counts have no upper limit of their own; one too long for an integer
      // is the largest count, not a miss.
      {"12,345,678/1", 12345678, 12345678},
      {"9,223,372,036,854,775,807/1", 9223372036854775807LL, 9223372036854775807LL},
      {"9,223,372,036,854,775,808/1", 9223372036854775807LL, 9223372036854775807LL},
      {"99999999999999999999/1", {}, 9223372036854775807LL},
      {"9" + std::string(400, '9') + "/1", {}, {}},  // no real number at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detail::_stone_line_owned(c.text), c.line);
    EXPECT_EQ(detail::_stone_box_owned(c.text), c.box);
  }
}

// ---- tiers -----------------------------------------------------------------

// The card's colour votes; orange is split by the numbers, or without them by
// the bar's gold glow reaching its right end.
TEST(RefineTiers, CardColourVotesAndFullOrange) {
  const double y = 0.5;
  auto card = [&](cv::Scalar bgr) {
    cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(20, 20, 20));
    f(cv::Rect(72, 490, 73, 28)).setTo(bgr);
    return f;
  };
  struct Case {
    cv::Scalar bgr;
    Tier tier;
  } cases[] = {
      {{150, 150, 150}, "white"},      {{0, 128, 255}, "orange"}, {{0, 200, 0}, "green"},
      {{255, 128, 0}, "blue"},         {{255, 0, 160}, "purple"}, {{30, 30, 30}, std::nullopt},
      {{230, 230, 230}, std::nullopt},  // near white is no vote
      {{140, 165, 190}, "white"},       // pale orange below the vivid floor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bgr);
    EXPECT_EQ(classify_row_tier(card(c.bgr), y, std::nullopt, std::nullopt), c.tier);
  }
  const cv::Mat orange = card({0, 128, 255});
  EXPECT_EQ(classify_row_tier(orange, y, 12.49, 12.5), "orange_max");
  EXPECT_EQ(classify_row_tier(orange, y, 12.0, 12.5), "orange");
  EXPECT_EQ(classify_row_tier(card({0, 200, 0}), y, 12.5, 12.5), "green") << "numbers split orange only";
  cv::Mat glow = orange.clone();
  glow(cv::Rect(500, 507, 360, 18)).setTo(cv::Scalar(0, 180, 255));
  EXPECT_EQ(classify_row_tier(glow, y, std::nullopt, std::nullopt), "orange_max");
  glow(cv::Rect(770, 507, 90, 18)).setTo(cv::Scalar(0, 60, 120));  // the bar's end not lit
  EXPECT_EQ(classify_row_tier(glow, y, std::nullopt, std::nullopt), "orange");
}

// Equal votes go to the colour counted first (white, orange, green, blue,
// purple); eight valid pixels make a vote; the hue bounds are inclusive.
TEST(RefineTiers, CardVoteTiesCountsAndHueBounds) {
  const double y = 0.5;
  const cv::Rect card(72, 490, 73, 28);  // the card sample of row 0.5 on 1000 x 1000
  auto halves = [&](cv::Scalar top, cv::Scalar bottom) {
    cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(20, 20, 20));
    f(cv::Rect(card.x, card.y, card.width, card.height / 2)).setTo(top);
    f(cv::Rect(card.x, card.y + card.height / 2, card.width, card.height / 2)).setTo(bottom);
    return f;
  };
  const cv::Scalar white(150, 150, 150), orange(0, 128, 255), green(0, 200, 0), blue(255, 128, 0), purple(255, 0, 160);
  EXPECT_EQ(classify_row_tier(halves(orange, white), y), "white");
  EXPECT_EQ(classify_row_tier(halves(green, orange), y), "orange");
  EXPECT_EQ(classify_row_tier(halves(blue, green), y), "green");
  EXPECT_EQ(classify_row_tier(halves(purple, blue), y), "blue");

  for (const auto& [n, tier] : {std::pair<int, Tier>{8, "green"}, std::pair<int, Tier>{7, std::nullopt}}) {
    cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(20, 20, 20));
    for (int i = 0; i < n; ++i) f.at<cv::Vec3b>(card.y + 2 * i, card.x + 3) = cv::Vec3b(0, 200, 0);
    EXPECT_EQ(classify_row_tier(f, y), tier) << n << " valid pixels";
  }

  struct Case {
    int hue;
    Tier tier;
  } cases[] = {{30, "orange"}, {31, std::nullopt}, {34, std::nullopt}, {35, "green"},   {88, "green"},
               {89, "blue"},   {116, "blue"},      {117, "purple"},    {164, "purple"}, {165, "orange"}};
  for (const Case& c : cases) {
    cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(20, 20, 20));
    const cv::Mat patch = hsv_patch(card.width, card.height, c.hue, 255, 255);
    cv::Mat back;
    cv::cvtColor(patch, back, cv::COLOR_BGR2HSV);
    ASSERT_EQ(back.at<cv::Vec3b>(0, 0)[0], c.hue) << "the test colour keeps its hue";
    patch.copyTo(f(card));
    EXPECT_EQ(classify_row_tier(f, y), c.tier) << "hue " << c.hue;
  }
}

TEST(RefineTiers, NormaliseRankFloorAndProgress) {
  EXPECT_EQ(normalize_target_tier("ORANGE"), "orange");
  EXPECT_EQ(normalize_target_tier("white"), "orange_max");
  EXPECT_EQ(normalize_target_tier("白色"), "orange_max");
  EXPECT_EQ(normalize_target_tier(" purple "), "purple");
  EXPECT_EQ(normalize_target_tier("紫色"), "purple");
  EXPECT_EQ(normalize_target_tier("满橙"), "orange_max");
  EXPECT_EQ(normalize_target_tier("橙满"), "orange_max");
  EXPECT_EQ(normalize_target_tier(std::nullopt), "orange_max");
  EXPECT_EQ(normalize_target_tier_setting(Json(3)), "orange_max");
  EXPECT_EQ(normalize_target_tier_setting(Json("蓝")), "blue");
  EXPECT_EQ(tier_rank(std::nullopt), -1);
  EXPECT_EQ(tier_rank("white"), 0);
  EXPECT_EQ(tier_rank("orange_max"), 5);
  EXPECT_EQ(tier_rank("gold"), -1);

  EXPECT_NEAR(*tier_floor_value("orange", "purple", 14.0), 14.0, 1e-12);
  EXPECT_NEAR(*tier_floor_value("orange_max", "purple", 14.0), 20.0, 1e-12);
  EXPECT_NEAR(*tier_floor_value("purple", "purple", 14.0), 10.0, 1e-12);
  EXPECT_FALSE(tier_floor_value("purple", "purple", 0.0));
  EXPECT_FALSE(tier_floor_value("purple", "gold", 14.0));
  EXPECT_FALSE(tier_floor_value("gold", "purple", 14.0));

  struct Case {
    std::optional<double> cur, cap;
    Tier tier;
    std::optional<double> want;
  } cases[] = {
      {12.0, 14.0, "purple", 0.5},       {9.0, 14.0, "purple", 0.02},
      {13.99, 14.0, "purple", 1.0},      {13.985, 14.0, "purple", 1.0},
      {3.0, 6.0, "green", 0.02},         {16.0, 20.0, "orange", 1.0 / 3.0},
      {5.0, 10.0, std::nullopt, 0.5},    {std::nullopt, 10.0, "orange_max", 1.0},
      {5.0, std::nullopt, "purple", {}},
  };
  for (const Case& c : cases) {
    auto p = calc_tier_progress(c.cur, c.cap, c.tier);
    ASSERT_EQ(p.has_value(), c.want.has_value());
    if (p) {
      EXPECT_NEAR(*p, *c.want, 1e-9);
    }
  }
  EXPECT_LT(*calc_tier_progress(13.98, 14.0, "purple"), 1.0);
}

AttrRecord rec(std::optional<double> cur, std::optional<double> cap, Tier tier) {
  return AttrRecord{cur, cap, tier, calc_tier_progress(cur, cap, tier), std::nullopt};
}

TEST(RefineTiers, ReachedTargets) {
  const AttrRecord blue = rec(5.0, 10.0, "blue"), full = rec(12.5, 12.5, "orange_max"),
                   orange = rec(11.0, 12.5, "orange");
  EXPECT_FALSE(row_reached_target(&blue, "purple"));
  EXPECT_TRUE(row_reached_target(&full, "orange"));
  EXPECT_FALSE(row_reached_target(&orange, "orange_max"));
  EXPECT_FALSE(row_reached_target(nullptr, "blue"));
  AttrRecord near_full = rec(12.40, 12.50, "orange_max");
  EXPECT_FALSE(row_reached_target(&near_full, "orange_max"));
  near_full.cur = 12.49;
  EXPECT_TRUE(row_reached_target(&near_full, "orange_max"));
  near_full.cur.reset();
  EXPECT_TRUE(row_reached_target(&near_full, "orange_max"));

  Attrs attrs(6, rec(12.5, 12.5, "orange_max"));
  attrs[2] = rec(9.8, 9.8, "orange_max");
  EXPECT_EQ(all_picks_reached(attrs, {0, 2}, "orange_max"),
            (std::pair<bool, std::string>{true, "盾兵穿透力:橙满(12.50%/12.50%)、矛兵穿透力:橙满(9.80%/9.80%)"}));
  EXPECT_EQ(all_picks_reached(attrs, {}, "orange_max").first, false);
  EXPECT_EQ(all_picks_reached(attrs, {6}, "orange_max"), (std::pair<bool, std::string>{false, ""}));
  EXPECT_EQ(all_picks_reached(attrs, {4}, "orange", {"a", "b", "c"}).second, "第5行:橙满(12.50%/12.50%)");
  attrs[5] = AttrRecord{std::nullopt, std::nullopt, "orange", std::nullopt, std::nullopt};
  EXPECT_EQ(all_picks_reached(attrs, {5}, "orange").second, "射手生命值:橙");
  attrs[1] = blue;
  EXPECT_EQ(all_picks_reached(attrs, {0, 1}, "orange"), (std::pair<bool, std::string>{false, ""}));
}

TEST(RefineTiers, SameScreenCorrectionByCapGroups) {
  Attrs a{rec(5, 10, "blue"), rec(6, 10, "blue"),   rec(7, 10, "blue"),
          rec(8, 10, "blue"), rec(9, 10, "purple"), rec(9.5, 10, std::nullopt)};
  Attrs& same = reconcile_attrs_tiers(a);
  EXPECT_EQ(&same, &a);
  EXPECT_EQ(a[4].tier, "blue");
  EXPECT_EQ(a[5].tier, "blue");
  EXPECT_NEAR(*a[4].progress, calc_tier_progress(9, 10, "blue").value(), 1e-12);

  Attrs split{rec(5, 10, "blue"),   rec(6, 10, "blue"),   rec(7, 10, "blue"),
              rec(8, 10, "purple"), rec(9, 10, "purple"), rec(9.5, 10, "purple")};
  const Attrs before = split;
  reconcile_attrs_tiers(split);
  EXPECT_EQ(split, before);

  Attrs orange{rec(10, 10, "orange_max"), rec(8, 10, "orange"), rec(9, 10, "orange"), rec(9.99, 10, "green")};
  reconcile_attrs_tiers(orange);
  EXPECT_EQ(orange[3].tier, "orange_max");
  EXPECT_EQ(orange[0].tier, "orange_max");
  EXPECT_EQ(orange[1].tier, "orange");

  // The group cap stays its first row's: 10.28 is farther than 0.15 from 10.00.
  Attrs chain{rec(5, 10.00, "blue"), rec(5, 10.14, "blue"), rec(5, 10.28, "purple"), rec(5, 10.0, "blue"),
              rec(5, 10.1, "blue")};
  reconcile_attrs_tiers(chain);
  EXPECT_EQ(chain[2].tier, "purple");

  // Small caps group within 0.03, not only within 1.5 %; 1.55 is a group of its own.
  Attrs small{rec(1.0, 1.50, "blue"), rec(1.0, 1.525, "blue"), rec(1.0, 1.525, "blue"), rec(1.0, 1.525, "purple"),
              rec(1.0, 1.55, "purple")};
  reconcile_attrs_tiers(small);
  EXPECT_EQ(small[3].tier, "blue");
  EXPECT_EQ(small[4].tier, "purple");

  Attrs empty;
  EXPECT_TRUE(reconcile_attrs_tiers(empty).empty());
}

TEST(RefineTiers, BaselineCorrection) {
  struct Case {
    AttrRecord base, now;
    Tier want;
  } cases[] = {
      {rec(4, 5.0, "blue"), rec(4.5, 5.5, "purple"), "blue"},     // same band
      {rec(4, 5.0, "blue"), rec(6.0, 7.0, "blue"), "purple"},     // rise to 70 % of full
      {rec(4, 5.0, "blue"), rec(6.0, 6.2, "blue"), "blue"},       // no tier ratio: as read
      {rec(4, 5.0, "blue"), rec(6.0, 7.4, "blue"), "purple"},     // 5.7 % off purple's ratio: taken
      {rec(4, 5.0, "blue"), rec(6.0, 7.45, "blue"), "blue"},      // 6.4 % off: as read
      {rec(4, 5.0, "blue"), rec(5.0, 5.6, "purple"), "blue"},     // the band's upper edge
      {rec(4, 5.0, "blue"), rec(5.0, 5.61, "purple"), "purple"},  // just past it: as read
      {rec(4, 5.0, "blue"), rec(5.0, 5.7, "purple"), "purple"},
      {rec(6, 7.0, "purple"), rec(9.99, 10.0, "purple"), "orange_max"},
      {rec(6, 7.0, "purple"), rec(9.0, 10.0, "purple"), "orange"},
      {rec(6, 7.0, "purple"), rec(7.0, 7.5, "orange"), "purple"},
      {rec(10, 12.0, "orange"), rec(12.0, 12.0, "orange"), "orange_max"},
      {rec(10, 12.0, "orange_max"), rec(11.5, 12.0, "orange_max"), "orange"},
      {rec(10, 12.0, "orange"), rec(14.0, 14.0, "orange"), "orange"},  // ratio 1.17: never accepted
      {rec(4, 5.0, "blue"), rec(1.0, 3.0, "white"), "white"},          // drop: as read
  };
  for (const Case& c : cases) {
    Attrs now{c.now};
    const Attrs copy = now;
    Attrs out = reconcile_attrs_with_baseline(now, Attrs{c.base});
    EXPECT_EQ(now, copy) << "inputs are left alone";
    EXPECT_EQ(out[0].tier, c.want) << c.base.cap.value() << " -> " << c.now.cap.value();
  }
  EXPECT_TRUE(reconcile_attrs_with_baseline({}, {rec(4, 5, "blue")}).empty());
  Attrs six(6, rec(5, 10, "purple"));
  EXPECT_EQ(reconcile_attrs_with_baseline(six, Attrs(5, rec(5, 10, "blue"))), six);
}

// ---- slot fitting ------------------------------------------------------------

std::vector<ScannedRow> rows_at(std::initializer_list<double> ys) {
  std::vector<ScannedRow> out;
  for (double y : ys) out.push_back(ScannedRow{5.0, 10.0, y, std::nullopt, 0});
  return out;
}

TEST(RefineSlots, FitsPartialScansOntoTheSixSlots) {
  const std::vector<double> none;
  auto filled = [](const detail::SlotFit& f) {
    std::vector<int> out;
    for (int i = 0; i < PET_ROWS; ++i)
      if (f.places[i]) out.push_back(i);
    return out;
  };
  auto fit = detail::_slot_scanned_rows(rows_at({0.360, 0.422, 0.544}), none);
  EXPECT_EQ(filled(fit), (std::vector<int>{0, 1, 3}));
  const double want3[] = {0.360, 0.422, 0.48286, 0.544, 0.60543, 0.66671};
  for (int i = 0; i < PET_ROWS; ++i) EXPECT_NEAR(fit.row_ys[i], want3[i], 5e-5);
  EXPECT_EQ(fit.row_ys[3], 0.544) << "a filled slot keeps its own y";

  fit = detail::_slot_scanned_rows(rows_at({0.430, 0.492}), none);
  EXPECT_EQ(filled(fit), (std::vector<int>{1, 2}));
  EXPECT_NEAR(fit.row_ys[5], 0.678, 1e-9);

  fit = detail::_slot_scanned_rows(rows_at({0.483}), none);
  EXPECT_EQ(filled(fit), (std::vector<int>{2}));
  EXPECT_NEAR(fit.row_ys[0], 0.3603, 1e-4);

  EXPECT_TRUE(filled(detail::_slot_scanned_rows(rows_at({0.25}), none)).empty()) << "lone row too far";
  EXPECT_TRUE(filled(detail::_slot_scanned_rows(rows_at({0.4, 0.4}), none)).empty()) << "pitch 0";
  EXPECT_TRUE(filled(detail::_slot_scanned_rows(rows_at({0.36, 0.38, 0.50}), none)).empty()) << "uneven";

  fit = detail::_slot_scanned_rows(rows_at({0.70, 0.36, 0.42, 0.48, 0.54, 0.60, 0.66}), none);
  EXPECT_EQ(filled(fit), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fit.row_ys[5], 0.66) << "the six topmost, sorted";

  fit = detail::_slot_scanned_rows({}, std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
  EXPECT_EQ(fit.row_ys[5], 0.6);
  fit = detail::_slot_scanned_rows({}, std::vector<double>{0.1, 0.2});
  EXPECT_EQ(fit.row_ys[5], FALLBACK_ROW_YS[5]);
}

// Ties go to the upper slot and the earlier candidate; a lone row may sit
// up to 0.035 from its reference row.
TEST(RefineSlots, TiesAndTheLoneRowShift) {
  // Reference rows 0.0625 apart from 0.25: all positions below are exact.
  std::vector<double> base;
  for (int j = 0; j < PET_ROWS; ++j) base.push_back(0.25 + 0.0625 * j);
  auto filled = [](const detail::SlotFit& f) {
    std::vector<int> out;
    for (int i = 0; i < PET_ROWS; ++i)
      if (f.places[i]) out.push_back(i);
    return out;
  };
  auto fit = detail::_slot_scanned_rows(rows_at({0.28125}), base);
  EXPECT_EQ(filled(fit), (std::vector<int>{0})) << "half-way between two rows";
  EXPECT_EQ(fit.row_ys[1], 0.34375);
  fit = detail::_slot_scanned_rows(rows_at({0.28125, 0.34375}), base);
  EXPECT_EQ(filled(fit), (std::vector<int>{0, 1})) << "slots 0-1 and 1-2 score the same";
  EXPECT_EQ(fit.row_ys[2], 0.40625);

  const std::vector<double> none;
  EXPECT_EQ(filled(detail::_slot_scanned_rows(rows_at({FALLBACK_ROW_YS[0] - 0.034}), none)), (std::vector<int>{0}));
  EXPECT_TRUE(filled(detail::_slot_scanned_rows(rows_at({FALLBACK_ROW_YS[0] - 0.036}), none)).empty());

  // Both ends of the pitch window and a shift of exactly 0.035 are accepted.
  const std::vector<double> tenths{0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
  EXPECT_EQ(filled(detail::_slot_scanned_rows(rows_at({0.0, 0.045}), tenths)).size(), 2u);
  EXPECT_EQ(filled(detail::_slot_scanned_rows(rows_at({0.0, 0.085}), tenths)).size(), 2u);
  EXPECT_TRUE(filled(detail::_slot_scanned_rows(rows_at({0.0, 0.0449}), tenths)).empty());
  EXPECT_TRUE(filled(detail::_slot_scanned_rows(rows_at({0.0, 0.0851}), tenths)).empty());
  EXPECT_EQ(filled(detail::_slot_scanned_rows(rows_at({0.035}), tenths)), (std::vector<int>{0}));
}

TEST(RefineSlots, PitchWindowFollowsTheVerticalScale) {
  CalibReset reset;
  // 0.04 apart fits no pitch of 0.045..0.085, but one of 0.036..0.068.
  auto count = [](const detail::SlotFit& f) {
    int n = 0;
    for (const auto& s : f.places) n += s.has_value();
    return n;
  };
  EXPECT_EQ(count(detail::_slot_scanned_rows(rows_at({0.40, 0.44}), {})), 0);
  apply_calibration(Json{{"sy", 0.8}});
  EXPECT_EQ(count(detail::_slot_scanned_rows(rows_at({0.40, 0.44}), {})), 2);
  apply_calibration(Json{{"sy", 1.2}});
  const auto fit = detail::_slot_scanned_rows(rows_at({0.30, 0.40}), {});
  int n = 0;
  for (const auto& s : fit.places) n += s.has_value();
  EXPECT_EQ(n, 2);
}

// ---- the decision ------------------------------------------------------------

using Opt = std::optional<double>;

TEST(RefineDecide, PlainRuleTruthTable) {
  using Others = std::optional<std::vector<Opt>>;
  struct Case {
    std::vector<Opt> deltas;
    std::vector<int> signs;
    Others others;
    bool replace;
    std::string reason;
  } cases[] = {
      {{}, {}, {}, false, "未选择属性"},
      {{std::nullopt}, {1}, {}, true, "单洗命中 绿色增加"},
      {{-0.05}, {1}, {}, true, "单洗命中 -0.05%"},
      {{0.0}, {0}, Others{{0.01, 0.01, 0.01, 0.01, 0.01}}, true, "所选属性不增不减，但其他属性合计 +0.05% > 0"},
      {{0.0}, {0}, Others{{0.01, 0.01, std::nullopt, 0.01, 0.01}}, false, "所选属性未增加"},
      {{0.0}, {0}, Others{{0.01, -0.01, 0.0, 0.0, 0.0}}, false, "所选属性未增加"},  // a gain of 0 rescues nothing
      {{0.0}, {0}, {}, false, "所选属性未增加"},
      {{-0.02}, {-1}, Others{{0.3, 0.3, 0.3, 0.3, 0.3}}, false, "所选属性未增加"},
      {{0.20, -0.03}, {1, -1}, {}, true, "合计 +0.17% (+0.20 -0.03) > 0"},
      {{0.10, -0.10}, {1, -1}, {}, false, "合计 +0.00% (+0.10 -0.10) 不大于 0"},
      {{0.10, -0.10},
       {1, -1},
       Others{{0.02, 0.02, 0.08, 0.0}},
       true,
       "所选合计 0.00% (+0.10 -0.10)，但其他属性合计 +0.12% > 0"},
      {{-0.05, 0.02}, {-1, 1}, Others{{0.5, 0.5, 0.5, 0.5}}, false, "合计 -0.03% (-0.05 +0.02) 不大于 0"},
      {{0.05, std::nullopt}, {1, 1}, {}, true, "数值未读全，但所选 2 条全为绿色增加"},
      {{0.05, std::nullopt}, {1, 0}, Others{{0.5, 0.5, 0.5, 0.5}}, false, "数值未读全，且所选不全是绿色增加"},
      {{-0.01, 0.02, std::nullopt}, {1, 1, 1}, {}, true, "数值未读全，但所选 3 条全为绿色增加"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Decision d = decide(c.deltas, c.signs, c.others);
    EXPECT_EQ(d.replace, c.replace);
    EXPECT_EQ(d.reason, c.reason);
  }
  EXPECT_EQ(detail::_others_gain({}), std::nullopt);
  EXPECT_EQ(detail::_others_gain({0.1, std::nullopt}), std::nullopt);
}

TEST(RefineDecide, TargetTierProtectsRowsAlreadyThere) {
  // Purple cap 14.0: purple starts at 10.0, so floor + 0.02 is 10.02.
  Attrs attrs(6, rec(8.0, 10.0, "blue"));
  attrs[3] = rec(10.05, 14.0, "purple");  // reached purple
  const std::vector<int> picks{1, 3};
  struct Case {
    std::vector<Opt> deltas;
    std::vector<int> signs;
    bool replace;
    std::string reason;
  } cases[] = {
      {{-0.01, 0.30}, {-1, 1}, false, "未达紫项未增加，避免已达标项超洗"},
      {{0.30, -0.01}, {1, -1}, true, "合计 +0.29% (+0.30 -0.01) > 0"},         // 10.04 >= 10.02
      {{0.30, -0.04}, {1, -1}, false, "已达紫项将跌破保底，重洗保护"},         // 10.01 < 10.02
      {{0.30, -0.03}, {1, -1}, true, "合计 +0.27% (+0.30 -0.03) > 0"},         // 10.02 exactly passes
      {{0.30, std::nullopt}, {1, -1}, false, "已达紫项将跌破保底，重洗保护"},  // fall of unread size
      {{std::nullopt, 0.01}, {1, 1}, true, "数值未读全，但所选 2 条全为绿色增加"},
      {{std::nullopt, -0.5}, {1, -1}, false, "已达紫项将跌破保底，重洗保护"},
      {{std::nullopt, 0.01}, {0, 1}, false, "未达紫项未增加，避免已达标项超洗"},
      {{0.0, 0.5}, {0, 1}, false, "未达紫项未增加，避免已达标项超洗"},
      {{0.02, 0.5}, {1, 1}, true, "合计 +0.52% (+0.02 +0.50) > 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Decision d = decide(c.deltas, c.signs, std::nullopt, &attrs, &picks, "purple");
    EXPECT_EQ(d.replace, c.replace);
    EXPECT_EQ(d.reason, c.reason);
  }
  // Landing exactly on floor + 0.02 still passes.
  Attrs edge = attrs;
  edge[3].cur = *tier_floor_value("purple", "purple", 14.0) + 0.02;
  const Decision at_floor = decide({0.30, 0.0}, {1, -1}, std::nullopt, &edge, &picks, "purple");
  EXPECT_TRUE(at_floor.replace) << at_floor.reason;

  // A reached row without a value, or whose floor cannot be had, counts as falling below.
  Attrs no_cur = attrs;
  no_cur[3].cur.reset();
  EXPECT_EQ(decide({0.3, -0.01}, {1, -1}, std::nullopt, &no_cur, &picks, "purple").reason,
            "已达紫项将跌破保底，重洗保护");

  // No protection: full orange target, one pick, all on one side, lengths differ, no records.
  const std::vector<Opt> fall{-0.01, 0.30};
  const std::vector<int> fall_signs{-1, 1};
  EXPECT_TRUE(decide(fall, fall_signs, std::nullopt, &attrs, &picks, "orange_max").replace);
  EXPECT_TRUE(decide(fall, fall_signs, std::nullopt, &attrs, &picks, std::nullopt).replace);
  const std::vector<int> both_below{0, 1};
  EXPECT_TRUE(decide(fall, fall_signs, std::nullopt, &attrs, &both_below, "purple").replace);
  const std::vector<int> three{1, 3, 4};
  EXPECT_TRUE(decide(fall, fall_signs, std::nullopt, &attrs, &three, "purple").replace);
  const Attrs none;
  EXPECT_TRUE(decide(fall, fall_signs, std::nullopt, &none, &picks, "purple").replace);
  const std::vector<int> outside{9, 3};  // a row without record is below target
  EXPECT_FALSE(decide(fall, fall_signs, std::nullopt, &attrs, &outside, "purple").replace);
}

// ---- preview boxes ------------------------------------------------------------

TEST(RefinePreview, SampleBoxesFollowTheCalibrationUnclamped) {
  CalibReset reset;
  auto boxes = sample_boxes();
  ASSERT_EQ(boxes.size(), 20u);
  EXPECT_EQ(boxes[0].label, "行1取色");
  EXPECT_NEAR(boxes[0].x1, 0.715, 1e-12);
  EXPECT_NEAR(boxes[0].y1, 0.34015, 1e-9);
  EXPECT_NEAR(boxes[0].y2, 0.37925, 1e-9);
  EXPECT_EQ(boxes[1].label, "行1数字");
  EXPECT_EQ(boxes[1].purpose, "ocr");
  EXPECT_NEAR(boxes[1].y1, 0.3427, 1e-9);
  EXPECT_EQ(boxes[2].label, "行1属性值");
  EXPECT_NEAR(boxes[2].x1, 0.44, 1e-12);
  EXPECT_EQ(boxes[18].label, "低级石");
  EXPECT_NEAR(boxes[19].x2, 0.81, 1e-12);
  apply_calibration(Json{{"sx", 1.1}, {"dx", 0.01}});
  for (const SampleBox& b : sample_boxes())
    if (b.purpose == "color") {
      EXPECT_NEAR(b.x2, 1.016, 1e-9);
    }
  apply_calibration();
  const Preview p = inspect(cv::Mat(960, 540, CV_8UC3, cv::Scalar(30, 30, 30)));
  EXPECT_FALSE(p.detected);
  ASSERT_EQ(p.rows.size(), 6u);
  EXPECT_FALSE(p.rows[0].value);
  EXPECT_EQ(p.stones, StoneCounts{});
  EXPECT_EQ(dialog_name(DLG_NONE), "");
  EXPECT_EQ(DLG_NAMES().size(), 3u);
}

// The cheap preview's sign of a row: four pixels of a colour decide, a tie is green.
TEST(RefinePreview, RowSignWithoutOcrCountsTheBand) {
  struct Case {
    int g, r, sign;
  } cases[] = {{3, 3, 0}, {4, 4, 1}, {4, 5, -1}, {0, 4, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "g" << c.g << " r" << c.r);
    cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
    for (int i = 0; i < c.g; ++i) f.at<cv::Vec3b>(352, 720 + 2 * i) = cv::Vec3b(0, 230, 0);
    for (int i = 0; i < c.r; ++i) f.at<cv::Vec3b>(366, 720 + 2 * i) = cv::Vec3b(0, 0, 230);
    const Preview p = inspect(f);
    ASSERT_FALSE(p.detected);
    EXPECT_EQ(p.rows.at(0).green, c.g);
    EXPECT_EQ(p.rows.at(0).red, c.r);
    EXPECT_EQ(p.rows.at(0).sign, c.sign);
    EXPECT_EQ(p.rows.at(1).sign, 0);
  }
  // The band reaches 1.15 row half-heights around the centre: rows 340 to 378
  // of row 0 (centre 359.7), wider than the change box's 343 to 376.
  struct Edge {
    int row, sign;
  } edges[] = {{341, 1}, {378, 1}, {338, 0}, {380, 0}};
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.row);
    cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
    for (int i = 0; i < 4; ++i) f.at<cv::Vec3b>(e.row, 720 + 2 * i) = cv::Vec3b(0, 230, 0);
    EXPECT_EQ(inspect(f).rows.at(0).sign, e.sign);
  }
}

}  // namespace
}  // namespace familiar_reforge
