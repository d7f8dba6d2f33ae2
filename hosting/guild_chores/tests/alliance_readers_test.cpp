#include <gtest/gtest.h>

#include <limits>

#include <opencv2/imgproc.hpp>

#include "guild_rig.h"

namespace guild_chores::test {
namespace {

using M = HostingAllianceMixin;

// A BGR pixel that OpenCV reads back as exactly this HSV value.
cv::Vec3b bgr_of_hsv(int h, int s, int v) {
  cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar(h, s, v)), bgr, back;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  const cv::Vec3b base = bgr.at<cv::Vec3b>(0, 0);
  for (int db = -3; db <= 3; ++db)
    for (int dg = -3; dg <= 3; ++dg)
      for (int dr = -3; dr <= 3; ++dr) {
        cv::Vec3b c(cv::saturate_cast<uchar>(base[0] + db), cv::saturate_cast<uchar>(base[1] + dg),
                    cv::saturate_cast<uchar>(base[2] + dr));
        cv::Mat one(1, 1, CV_8UC3, cv::Scalar(c[0], c[1], c[2]));
        cv::cvtColor(one, back, cv::COLOR_BGR2HSV);
        if (back.at<cv::Vec3b>(0, 0) == cv::Vec3b(h, s, v)) return c;
      }
  ADD_FAILURE() << "no BGR pixel for HSV " << h << "," << s << "," << v;
  return base;
}

// Paints `counts[i]` pixels of `colors[i]` in row order over a crop, the rest dark.
void paint_counts(common::Frame& f, cv::Rect crop, const std::vector<std::pair<int, cv::Vec3b>>& parts) {
  f(crop).setTo(cv::Scalar(30, 30, 30));
  int i = 0;
  for (const auto& [n, c] : parts)
    for (int k = 0; k < n; ++k, ++i) f.at<cv::Vec3b>(crop.y + i / crop.width, crop.x + i % crop.width) = c;
}

// ---- incentive badge ------------------------------------------------------------------

const cv::Rect BADGE_CROP{392, 1143, 443 - 392, 1193 - 1143};  // of a 720 x 1280 picture

TEST(IncentiveBadge, WhiteAndOrangeSharesWithTheirBounds) {
  const int total = BADGE_CROP.area();
  ASSERT_EQ(total, 2550);
  const cv::Vec3b white = bgr_of_hsv(0, 0, 255), orange = bgr_of_hsv(15, 200, 200);
  struct Case {
    const char* what;
    int white;
    cv::Vec3b white_px;
    int orange;
    cv::Vec3b orange_px;
    bool badge;
  };
  const std::vector<Case> cases = {
      {"25 % white, 10 % orange", 638, white, 255, orange, true},
      {"white exactly 0.2", 510, white, 255, orange, false},
      {"orange exactly 0.08", 638, white, 204, orange, false},
      {"all white, like the gear", 2550, white, 0, orange, false},
      {"hue 5 is orange", 638, white, 255, bgr_of_hsv(5, 200, 200), true},
      {"hue 25 is orange", 638, white, 255, bgr_of_hsv(25, 200, 200), true},
      {"hue 4 is not", 638, white, 255, bgr_of_hsv(4, 200, 200), false},
      {"hue 26 is not", 638, white, 255, bgr_of_hsv(26, 200, 200), false},
      {"S 100 is not orange", 638, white, 255, bgr_of_hsv(15, 100, 255), false},
      {"V 90 is not orange", 638, white, 255, bgr_of_hsv(15, 255, 90), false},
      {"S 49 is white", 638, bgr_of_hsv(0, 49, 255), 255, orange, true},
      {"V 216 is white", 638, bgr_of_hsv(0, 0, 216), 255, orange, true},
      {"S 50 is not white", 638, bgr_of_hsv(0, 50, 230), 255, orange, false},
      {"V 215 is not white", 638, bgr_of_hsv(0, 0, 215), 255, orange, false},
  };
  for (const auto& c : cases) {
    common::Frame f = testkit::blank(720, 1280);
    paint_counts(f, BADGE_CROP, {{c.white, c.white_px}, {c.orange, c.orange_px}});
    EXPECT_EQ(M::_incentive_badge(f), c.badge) << c.what;
  }
  EXPECT_FALSE(M::_incentive_badge(common::Frame()));
  EXPECT_FALSE(M::_incentive_badge(cv::Mat(1280, 720, CV_8UC1, cv::Scalar(255))));
}

// ---- red badge ------------------------------------------------------------------------

TEST(RedBadge, ShareAboveATenthInTheClippedBox) {
  const cv::Vec3b red = bgr_of_hsv(0, 255, 255);
  const cv::Rect crop{45, 45, 10, 10};  // centre 0.5, half 0.05 of a 100 x 100 picture
  struct Case {
    const char* what;
    int n;
    cv::Vec3b px;
    bool red;
  };
  const std::vector<Case> cases = {
      {"exactly 0.1", 10, red, false},
      {"above 0.1", 11, red, true},
      {"hue 8", 11, bgr_of_hsv(8, 200, 200), true},
      {"hue 9", 11, bgr_of_hsv(9, 200, 200), false},
      {"hue 172", 11, bgr_of_hsv(172, 200, 200), true},
      {"hue 171", 11, bgr_of_hsv(171, 200, 200), false},
      {"S 149", 11, bgr_of_hsv(0, 149, 200), false},
      {"V 139", 11, bgr_of_hsv(0, 200, 139), false},
  };
  for (const auto& c : cases) {
    common::Frame f = testkit::blank(100, 100);
    paint_counts(f, crop, {{c.n, c.px}});
    EXPECT_EQ(M::_red_badge(f, {0.5, 0.5}, {0.05, 0.05}), c.red) << c.what;
  }
  // At a corner only the pixels inside the picture are tested.
  common::Frame corner = testkit::blank(720, 1280);
  testkit::fill(corner, {0.0, 0.0, 0.03, 0.02}, testkit::Color(0, 0, 255));
  EXPECT_TRUE(M::_red_badge(corner, {0.0, 0.0}));
  EXPECT_FALSE(M::_red_badge(testkit::blank(720, 1280), {0.0, 0.0}));
  EXPECT_FALSE(M::_red_badge(common::Frame(), {0.5, 0.5}));
}

// ---- badge number ----------------------------------------------------------------------

TEST(BadgeNumber, PlainNumbersOfOneToThreeDigitsInsideTheRegion) {
  const FracRegion r{0.55, 0.06, 0.78, 0.26};
  struct Case {
    OcrLines lines;
    std::optional<int> n;
  };
  const std::vector<Case> cases = {
      {{{"12", 0.6, 0.1}}, 12},
      {{{" 7 ", 0.6, 0.1}}, 7},
      {{{"007", 0.6, 0.1}}, 7},
      {{{"１２", 0.6, 0.1}}, 12},
      {{{"1000", 0.6, 0.1}, {"12+", 0.6, 0.1}, {"5", 0.7, 0.2}}, 5},
      {{{"3", 0.55, 0.26}}, 3},
      {{{"3", 0.5, 0.1}, {"4", 0.6, 0.3}}, std::nullopt},
      {{{"8", 0.6, 0.1}, {"9", 0.7, 0.1}}, 8},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(M::_badge_number(c.lines, r), c.n) << c.lines.size();
  EXPECT_EQ(M::_badge_number(std::nullopt, r), std::nullopt);
}

// ---- incentive progress ----------------------------------------------------------------

TEST(IncentiveRatio, ThousandsSeparatorsAndSlashes) {
  using P = std::optional<CountPair>;
  const std::vector<std::pair<std::string, P>> cases = {
      {"2,000/800", CountPair{2000, 800}},
      {"800/800", CountPair{800, 800}},
      {"1,200/1,000", CountPair{1200, 1000}},
      {"1.200 / 1.000", CountPair{1200, 1000}},
      {"1，200／1，000", CountPair{1200, 1000}},
      {"2,00/800", CountPair{200, 800}},
      {"2,5/10", CountPair{25, 10}},
      {"2.5/10", CountPair{5, 10}},
      {"进度 12 / 34", CountPair{12, 34}},
      {"１２／３４", CountPair{12, 34}},
      {"12,345,678/1", CountPair{12345678, 1}},
      // The largest counts a 64-bit integer holds, read as they are; one
      // more is held at the largest too.
      {"9223372036854775807/1", CountPair{9223372036854775807LL, 1}},
      {"1/9,223,372,036,854,775,807", CountPair{1, 9223372036854775807LL}},
      {"9223372036854775806/9223372036854775807", CountPair{9223372036854775806LL, 9223372036854775807LL}},
      {"9223372036854775808/1", CountPair{std::numeric_limits<long long>::max(), 1}},
      {"", std::nullopt},
      {"12 34", std::nullopt},
      {"/5", std::nullopt},
      // Past the integer's range a count is held at the largest.
      {"99999999999999999999/1", CountPair{std::numeric_limits<long long>::max(), 1}},
      {"1/99999999999999999999", CountPair{1, std::numeric_limits<long long>::max()}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(M::_parse_incentive_ratio(text), want) << text;
}

TEST(IncentiveChestTarget, OneLabelAndOneCompleteProgress) {
  const common::OcrLine label{"个人活跃激励宝箱", 0.5, 0.6};
  auto target = [&](OcrLines lines) { return M::_personal_incentive_chest_target(lines); };
  EXPECT_EQ(M::_personal_incentive_chest_target(std::nullopt).detail, "未识别进度");
  EXPECT_EQ(target({}), (IncentiveChest{std::nullopt, std::nullopt, "未识别进度"}));
  EXPECT_EQ(target({label, {"1,200/1,000", 0.2, 0.7}}),
            (IncentiveChest{FracPoint{0.5, 0.6}, CountPair{1200, 1000}, "1200/1000"}));
  EXPECT_TRUE(target({label, {"800/800", 0.2, 0.7}}).point);
  EXPECT_EQ(target({label, {"300/800", 0.2, 0.7}}).point, std::nullopt);
  EXPECT_EQ(target({label, {"300/800", 0.2, 0.7}}).detail, "300/800");
  EXPECT_EQ(target({{"2,000/800", 0.2, 0.7}}).detail, "2000/800");
  EXPECT_EQ(target({{"2,000/800", 0.2, 0.7}}).point, std::nullopt);
  EXPECT_EQ(target({label, {"5/0", 0.2, 0.7}}).point, std::nullopt);
  EXPECT_EQ(target({label, {"5/0", 0.2, 0.7}}).detail, "5/0");
  const auto two = target({label, {"900/800", 0.2, 0.7}, {"800/800", 0.3, 0.75}});
  EXPECT_EQ(two.point, std::nullopt);
  EXPECT_EQ(two.detail, "未识别进度");
  const auto labels = target({label, {"个人活跃激励宝箱", 0.5, 0.7}, {"900/800", 0.2, 0.7}});
  EXPECT_EQ(labels.point, std::nullopt);
  EXPECT_EQ(labels.detail, "900/800");
  EXPECT_TRUE(target({{"个人活跃 激励宝箱", 0.5, 0.6}, {"900/800", 0.2, 0.7}}).point);
  for (double y : {0.5, 0.82}) EXPECT_FALSE(target({{"个人活跃激励宝箱", 0.5, y}, {"900/800", 0.2, 0.7}}).point);
  // A progress too long to hold is complete; a target as long is out of reach.
  EXPECT_TRUE(target({label, {"99999999999999999999/800", 0.2, 0.7}}).point);
  EXPECT_FALSE(target({label, {"800/99999999999999999999", 0.2, 0.7}}).point);
  for (const common::OcrLine& p : {common::OcrLine{"900/800", 0.45, 0.7}, common::OcrLine{"900/800", 0.2, 0.55},
                                   common::OcrLine{"900/800", 0.2, 0.85}, common::OcrLine{"900/800", 0.6, 0.7}}) {
    EXPECT_EQ(target({label, p}).detail, "未识别进度") << p.x << "," << p.y;
  }
}

// ---- donation detail readers -------------------------------------------------------

TEST(DonateButton, TheOneLabelInsideTheWindow) {
  using P = std::optional<FracPoint>;
  const std::vector<std::pair<OcrLines, P>> cases = {
      {{{"捐献", 0.75, 0.8}}, FracPoint{0.75, 0.8}},
      {{{"资 源 捐 献", 0.75, 0.8}}, FracPoint{0.75, 0.8}},
      {{{"资源捐献", 0.75, 0.8}, {"钻石捐献", 0.3, 0.8}}, FracPoint{0.75, 0.8}},
      {{{"捐献", 0.75, 0.8}, {"捐献", 0.7, 0.7}}, std::nullopt},
      {{{"捐献", 0.55, 0.8}}, std::nullopt},
      {{{"捐献", 0.75, 0.92}}, std::nullopt},
      {{{"捐献", 0.3, 0.8}}, std::nullopt},
      {{{"捐献奖励", 0.75, 0.8}}, std::nullopt},
  };
  for (const auto& [lines, want] : cases) EXPECT_EQ(M::_resource_donate_button(lines), want) << lines[0].text;
}

TEST(DonateLit, BlueShareAboveThirtyFivePercent) {
  const cv::Vec3b blue = bgr_of_hsv(105, 200, 200);
  const cv::Rect crop{380, 488, 240, 42};  // around (0.5, 0.5) of 1000 x 1000
  struct Case {
    const char* what;
    int n;
    cv::Vec3b px;
    bool lit;
  };
  const std::vector<Case> cases = {
      {"exactly 0.35", 3528, blue, false},
      {"above 0.35", 3529, blue, true},
      {"hue 90", 3529, bgr_of_hsv(90, 200, 200), true},
      {"hue 121", 3529, bgr_of_hsv(121, 200, 200), false},
      {"S 99", 3529, bgr_of_hsv(105, 99, 200), false},
      {"V 119", 3529, bgr_of_hsv(90, 255, 119), false},
      {"V 120", 3529, bgr_of_hsv(90, 255, 120), true},
  };
  for (const auto& c : cases) {
    common::Frame f = testkit::blank(1000, 1000);
    paint_counts(f, crop, {{c.n, c.px}});
    EXPECT_EQ(M::_resource_donate_lit(f, {0.5, 0.5}), c.lit) << c.what;
  }
  // A button on the bottom edge still has rows to test.
  common::Frame edge = testkit::blank(1000, 1000);
  testkit::fill(edge, {0.3, 0.98, 0.7, 1.0}, testkit::Color(blue[0], blue[1], blue[2]));
  EXPECT_TRUE(M::_resource_donate_lit(edge, {0.5, 1.0}));
  EXPECT_FALSE(M::_resource_donate_lit(common::Frame(), {0.5, 0.5}));
}

TEST(DonationRemaining, CountJustAboveTheButtonOfADetailWindow) {
  const OcrLines window = {{"捐献奖励", 0.5, 0.3}, {"捐献", 0.75, 0.8}};
  auto with = [&](OcrLines extra) {
    OcrLines l = window;
    l.insert(l.end(), extra.begin(), extra.end());
    return M::_donation_remaining(l);
  };
  EXPECT_EQ(M::_donation_remaining(OcrLines{{"捐献", 0.75, 0.8}, {"12/25", 0.75, 0.75}}), std::nullopt);
  EXPECT_EQ(with({{"12 / 25", 0.85, 0.75}}), 12);
  EXPECT_EQ(with({{"0/25", 0.75, 0.75}}), 0);
  EXPECT_EQ(with({{"7/250", 0.75, 0.75}}), 7);
  EXPECT_EQ(with({{"剩余 ２０/25", 0.75, 0.75}}), 20);
  EXPECT_EQ(with({{"26/25", 0.75, 0.75}, {"3/25", 0.75, 0.7}}), 3);
  EXPECT_EQ(with({{"125/25", 0.75, 0.75}}), std::nullopt);
  EXPECT_EQ(with({{"12/25", 0.75, 0.8}}), std::nullopt);    // level with the label
  EXPECT_EQ(with({{"12/25", 0.75, 0.85}}), std::nullopt);   // below it
  EXPECT_EQ(with({{"12/25", 0.75, 0.6}}), std::nullopt);    // 0.2 above
  EXPECT_EQ(with({{"12/25", 0.95, 0.75}}), std::nullopt);   // 0.2 aside
  EXPECT_EQ(with({{"12／25", 0.75, 0.75}}), std::nullopt);  // full-width slash
  EXPECT_EQ(M::_donation_remaining(OcrLines{{"捐献奖励", 0.5, 0.3}, {"12/25", 0.75, 0.75}}), std::nullopt);
  EXPECT_EQ(M::_donation_remaining(std::nullopt), std::nullopt);
}

TEST(RewardLayer, WordsAnywhereOrTheIntelTest) {
  EXPECT_TRUE(M::_is_reward_layer(OcrLines{{"点击任意位置", 0.5, 0.1}}));
  EXPECT_TRUE(M::_is_reward_layer(OcrLines{{"恭 喜 获 得", 0.5, 0.6}}));
  EXPECT_TRUE(M::_is_reward_layer(OcrLines{{"点击空白处继续", 0.5, 0.5}}));
  EXPECT_FALSE(M::_is_reward_layer(OcrLines{{"活跃激励", 0.5, 0.05}, {"领取", 0.8, 0.5}}));
  EXPECT_FALSE(M::_is_reward_layer(std::nullopt));
}

}  // namespace
}  // namespace guild_chores::test
