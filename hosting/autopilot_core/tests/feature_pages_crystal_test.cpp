#include <gtest/gtest.h>

#include "autopilot/feature_pages.h"
#include "feature_pages_fake_ocr.h"
#include <opencv2/imgproc.hpp>

#include "testing/synthetic.h"

namespace autopilot {
namespace {

using test::FakeOcr;

const testkit::Color RED{0, 0, 230};
const testkit::Color WHITE{255, 255, 255};

// A profile page with the red badge and its white number, at 540 x 960.
common::Frame badge_frame() {
  common::Frame f = testkit::blank(540, 960, {60, 50, 40});
  testkit::circle(f, {0.8, 0.745}, 0.025, RED);
  f(cv::Rect(427, 708, 6, 14)).setTo(WHITE);  // the "1" of the badge
  return f;
}

// Region cut of 540 x 960: rows 686..744, columns 367..496.
common::Frame frame_with_red_pixels(int n) {
  common::Frame f = testkit::blank(540, 960, {60, 50, 40});
  f(cv::Rect(400, 700, n, 1)).setTo(RED);
  return f;
}

TEST(FireCrystal, NoPicture) {
  FakeOcr ocr;
  EXPECT_EQ(read_fire_crystal(common::Frame()), (FireCrystalReading{std::nullopt, "没有截图"}));
  EXPECT_EQ(read_fire_crystal(testkit::blank(540, 10)), (FireCrystalReading{std::nullopt, "徽章区域为空"}));
  EXPECT_TRUE(ocr.detect_patches().empty());
}

TEST(FireCrystal, FewerThanSixtyRedPixelsIsNoBadge) {
  FakeOcr ocr;
  EXPECT_EQ(read_fire_crystal(frame_with_red_pixels(59)), (FireCrystalReading{0, "档案里没有火晶徽章"}));
  EXPECT_EQ(read_fire_crystal(frame_with_red_pixels(60)),
            (FireCrystalReading{std::nullopt, "有火晶徽章，但数字没读清"}));
  EXPECT_EQ(ocr.detect_patches().size(), 4u);
}

TEST(FireCrystal, FirstReadingPassesAndTheirImages) {
  FakeOcr ocr;
  ocr.detect({{"3"}});
  ocr.detect({{"8"}});
  ocr.detect({{"8"}});
  ocr.detect({{"3"}});
  EXPECT_EQ(read_fire_crystal(badge_frame()), (FireCrystalReading{8, "火晶 8 级"}));
  const std::vector<cv::Mat> patches = ocr.detect_patches();
  ASSERT_EQ(patches.size(), 4u);
  // Colour badge, then white digits turned black on white; scale 6 then 8.
  EXPECT_EQ(patches[0].cols * 8, patches[2].cols * 6);
  EXPECT_EQ(patches[0].size(), patches[1].size());
  cv::Mat grey;
  cv::cvtColor(patches[1], grey, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(grey.at<uchar>(0, 0), 255);
  EXPECT_GT(cv::countNonZero(grey == 0), 0);
  EXPECT_TRUE(ocr.read_patches().empty());  // votes were counted, no recognition-only read
}

TEST(FireCrystal, TextCleanUp) {
  struct Case {
    const char* text;
    std::optional<int> level;
  } cases[] = {{"1O", 10},           {"S", 5},
               {"火9", 9},           {"０７", 7},
               {"lI", std::nullopt}, {"0", std::nullopt},
               {"00", std::nullopt}, {"12", std::nullopt},
               {"级", std::nullopt}};
  for (const Case& c : cases) {
    FakeOcr ocr;
    ocr.detect({{c.text}});
    EXPECT_EQ(read_fire_crystal(badge_frame()).level, c.level) << c.text;
  }
}

TEST(FireCrystal, PaddingIsClippedAtTheRegionEdge) {
  FakeOcr ocr;
  common::Frame f = testkit::blank(540, 960, {60, 50, 40});
  f(cv::Rect(367, 686, 10, 10)).setTo(RED);  // the cut's top left corner
  read_fire_crystal(f);
  const std::vector<cv::Mat> patches = ocr.detect_patches();
  ASSERT_FALSE(patches.empty());
  EXPECT_EQ(patches[0].size(), cv::Size(16 * 6, 16 * 6));
}

TEST(FireCrystal, SecondReadingTakesScoresFromPointFortyFive) {
  for (auto [score, level] : {std::pair{0.45, std::optional<int>(7)}, std::pair{0.44, std::optional<int>()}}) {
    FakeOcr ocr;
    ocr.recognise({{"7", score}});
    EXPECT_EQ(read_fire_crystal(badge_frame()).level, level) << score;
    EXPECT_EQ(ocr.read_patches().size(), 1u);
  }
}

TEST(FireCrystal, SecondReadingImage) {
  FakeOcr ocr;
  common::Frame f = testkit::blank(540, 960, {60, 50, 40});
  f(cv::Rect(400, 700, 41, 31)).setTo(RED);
  f(cv::Rect(405, 705, 10, 20)).setTo(cv::Scalar(180, 180, 180));
  f(cv::Rect(425, 705, 10, 20)).setTo(cv::Scalar(181, 181, 181));
  read_fire_crystal(f);
  const std::vector<cv::Mat> reads = ocr.read_patches();
  ASSERT_EQ(reads.size(), 1u);
  // Tight box 41 x 31 enlarged 4 times, with 32 and 16 pixels of white border.
  EXPECT_EQ(reads[0].size(), cv::Size(41 * 4 + 64, 31 * 4 + 32));
  EXPECT_EQ(reads[0].at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(reads[0].at<cv::Vec3b>(16 + 15 * 4, 32 + 10 * 4), cv::Vec3b(255, 255, 255));  // 180 is not white
  EXPECT_EQ(reads[0].at<cv::Vec3b>(16 + 15 * 4, 32 + 30 * 4), cv::Vec3b(0, 0, 0));        // 181 is
}

TEST(FireCrystal, NoEngineMeansUnread) {
  FakeOcr ocr;
  ocr.no_engine();
  EXPECT_EQ(read_fire_crystal(badge_frame()), (FireCrystalReading{std::nullopt, "有火晶徽章，但数字没读清"}));
}

TEST(RedMask, BothHueBandsInclusive) {
  cv::Mat hsv(1, 6, CV_8UC3);
  hsv.at<cv::Vec3b>(0, 0) = {0, 120, 110};
  hsv.at<cv::Vec3b>(0, 1) = {10, 255, 255};
  hsv.at<cv::Vec3b>(0, 2) = {170, 200, 200};
  hsv.at<cv::Vec3b>(0, 3) = {11, 200, 200};
  hsv.at<cv::Vec3b>(0, 4) = {0, 119, 200};
  hsv.at<cv::Vec3b>(0, 5) = {0, 200, 109};
  cv::Mat bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  cv::Mat back;
  cv::cvtColor(bgr, back, cv::COLOR_BGR2HSV);
  const cv::Mat mask = _red_mask(bgr);
  for (int i = 0; i < 6; ++i) {
    const cv::Vec3b p = back.at<cv::Vec3b>(0, i);
    const bool red = p[1] >= 120 && p[2] >= 110 && (p[0] <= 10 || p[0] >= 170);
    EXPECT_EQ(mask.at<uchar>(0, i) == 255, red) << i;
  }
  EXPECT_EQ(mask.at<uchar>(0, 1), 255);
  EXPECT_EQ(mask.at<uchar>(0, 4), 0);
}

}  // namespace
}  // namespace autopilot
