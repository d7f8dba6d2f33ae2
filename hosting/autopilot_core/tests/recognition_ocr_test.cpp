#include <vector>

#include <gtest/gtest.h>

#include "autopilot/recognition.h"
#include "testing/scripted_ocr.h"
#include "testing/synthetic.h"

namespace autopilot {
namespace {

using common::OcrLines;

// Answers the n-th read with reads[n] (ratios of the patch read) and keeps
// what each read was handed.
struct Reads {
  explicit Reads(std::vector<OcrLines> r) : reads(std::move(r)) {}
  std::vector<OcrLines> reads;
  std::vector<cv::Mat> seen;
  testkit::OcrAnswer answer() {
    return [this](const cv::Mat& patch) {
      seen.push_back(patch.clone());
      return seen.size() <= reads.size() ? reads[seen.size() - 1] : OcrLines{};
    };
  }
};

const OcrLines HOME = {{"城镇", 0.9, 0.95}, {"英雄", 0.3, 0.95}};
const OcrLines PAGE = {{"建筑升级", 0.5, 0.3}};
const OcrLines EXIT_BOX = {{"退出游戏", 0.5, 0.5}};

// 540 x 960: the band is columns 64..474 and rows 288..690 (411 x 403).
common::Frame frame(int w = 540, int h = 960) {
  common::Frame f = testkit::blank(w, h, testkit::Color(60, 60, 60));
  testkit::fill(f, {0.3, 0.4, 0.7, 0.6}, testkit::Color(200, 200, 200));
  return f;
}

TEST(OcrFrame, NoFrameNoRead) {
  Reads r{{PAGE}};
  testkit::ScopedScriptedOcr ocr(r.answer());
  EXPECT_TRUE(ocr_frame(common::Frame()).empty());
  EXPECT_TRUE(ocr_frame(common::Frame(0, 540, CV_8UC3)).empty());
  EXPECT_EQ(ocr.calls(), 0);
}

TEST(OcrFrame, ShallowOrKnownScreenIsOneRead) {
  {
    Reads r{{PAGE, EXIT_BOX}};
    testkit::ScopedScriptedOcr ocr(r.answer());
    EXPECT_EQ(ocr_frame(frame(), false), PAGE);
    EXPECT_EQ(ocr.calls(), 1);
  }
  {
    Reads r{{HOME, EXIT_BOX}};
    testkit::ScopedScriptedOcr ocr(r.answer());
    EXPECT_EQ(ocr_frame(frame(), true), HOME);
    EXPECT_EQ(ocr.calls(), 1);
  }
}

TEST(OcrFrame, EnlargedBandFindsTheExitBox) {
  Reads r{{PAGE, EXIT_BOX}};
  testkit::ScopedScriptedOcr ocr(r.answer());
  OcrLines got = ocr_frame(frame());
  EXPECT_EQ(ocr.calls(), 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], PAGE[0]);
  EXPECT_EQ(got[1].text, "退出游戏");
  EXPECT_NEAR(got[1].x, (64 + 205.5) / 540, 1e-3);
  EXPECT_NEAR(got[1].y, (288 + 201.5) / 960, 1e-3);
  // The enlarged band (822 x 806) reaches the engine shrunk to the width limit.
  ASSERT_EQ(r.seen.size(), 2u);
  EXPECT_EQ(r.seen[0].size(), cv::Size(540, 960));
  EXPECT_EQ(r.seen[1].size(), cv::Size(720, 706));
}

TEST(OcrFrame, BinarisedBandIsTheSecondTry) {
  Reads r{{{}, {{"取消", 0.3, 0.5}}, {{"是否退出", 0.5, 0.4}, {"取消", 0.3, 0.8}}}};
  testkit::ScopedScriptedOcr ocr(r.answer());
  // Small enough that the enlarged band (546 x 536) is read unshrunk.
  OcrLines got = ocr_frame(frame(360, 640));
  EXPECT_EQ(ocr.calls(), 3);
  // Only the binarised read's lines are added; the empty first read adds none.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "是否退出");
  EXPECT_EQ(got[1].text, "取消");
  ASSERT_EQ(r.seen.size(), 3u);
  const cv::Mat& bin = r.seen[2];
  EXPECT_EQ(bin.size(), cv::Size(546, 536));
  EXPECT_EQ(bin.type(), CV_8UC3);
  cv::Mat grey;
  cv::extractChannel(bin, grey, 0);
  EXPECT_EQ(cv::countNonZero(grey == 0) + cv::countNonZero(grey == 255), grey.rows * grey.cols);
  EXPECT_GT(cv::countNonZero(grey == 255), 0);
  EXPECT_GT(cv::countNonZero(grey == 0), 0);
}

TEST(OcrFrame, NoExitBoxKeepsTheFirstRead) {
  Reads r{{PAGE, {{"关闭", 0.5, 0.5}}, {{"返回", 0.5, 0.5}}}};
  testkit::ScopedScriptedOcr ocr(r.answer());
  EXPECT_EQ(ocr_frame(frame()), PAGE);
  EXPECT_EQ(ocr.calls(), 3);
}

TEST(OcrFrame, MappedLinesStayInsideTheBand) {
  Reads r{{{}, {{"退出游戏", 0.0, 0.0}, {"取消", 1.0, 1.0}}}};
  testkit::ScopedScriptedOcr ocr(r.answer());
  OcrLines got = ocr_frame(frame());
  ASSERT_EQ(got.size(), 2u);
  for (const common::OcrLine& l : got) {
    EXPECT_GE(l.x, 64.0 / 540 - 1e-3);
    EXPECT_LE(l.x, 475.0 / 540 + 1e-3);
    EXPECT_GE(l.y, 288.0 / 960 - 1e-3);
    EXPECT_LE(l.y, 691.0 / 960 + 1e-3);
  }
}

TEST(OcrFrame, TinyFrameHasNoBand) {
  Reads r{{{}, EXIT_BOX}};
  testkit::ScopedScriptedOcr ocr(r.answer());
  EXPECT_TRUE(ocr_frame(testkit::blank(1, 1)).empty());
  EXPECT_EQ(ocr.calls(), 1);
}

}  // namespace
}  // namespace autopilot
