#include "side_chores/toolkit.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "testing/synthetic.h"

namespace side_chores {
namespace {

using common::FracPoint;
using common::OcrLines;

TEST(Point, OneLineInsideTheBoxOnly) {
  const common::FracRegion box{0.2, 0.2, 0.8, 0.8};
  EXPECT_EQ(point(OcrLines{{"存 储", 0.5, 0.5}}, {"存储"}, box), (FracPoint{0.5, 0.5}));
  // Twice inside: neither, in both modes.
  const OcrLines twice = {{"存储", 0.5, 0.5}, {"存储", 0.6, 0.6}};
  EXPECT_FALSE(point(twice, {"存储"}, box));
  EXPECT_FALSE(point(twice, {"存储"}, box, false));
  EXPECT_EQ(point(OcrLines{{"存储", 0.5, 0.5}, {"存储", 0.9, 0.6}}, {"存储"}, box), (FracPoint{0.5, 0.5}));
  // Borders are outside.
  EXPECT_FALSE(point(OcrLines{{"存储", 0.2, 0.5}}, {"存储"}, box));
  EXPECT_FALSE(point(OcrLines{{"存储", 0.5, 0.8}}, {"存储"}, box));
  // Part of a longer line: only when not exact.
  EXPECT_FALSE(point(OcrLines{{"存储中", 0.5, 0.5}}, {"存储"}, box));
  EXPECT_TRUE(point(OcrLines{{"存储中", 0.5, 0.5}}, {"存储"}, box, false));
  EXPECT_FALSE(point(std::optional<OcrLines>{}, {"存储"}, box));
}

TEST(ColorAt, SharesOfTheWindowInsideTheFrame) {
  common::Frame green = testkit::blank(100, 100, testkit::Color(0, 255, 0));
  EXPECT_DOUBLE_EQ(color_at(green, {0.5, 0.5}, {0.1, 0.1}, {39, 88}), 1.0);
  common::Frame pale;
  cv::Mat hsv(100, 100, CV_8UC3, cv::Scalar(60, 80, 255));
  cv::cvtColor(hsv, pale, cv::COLOR_HSV2BGR);
  EXPECT_DOUBLE_EQ(color_at(pale, {0.5, 0.5}, {0.1, 0.1}, {39, 88}), 0.0);
  // Half green, half black; the window reaching past the edge is clipped.
  common::Frame half = testkit::blank(100, 100);
  testkit::fill(half, {0.0, 0.0, 0.5, 1.0}, testkit::Color(0, 255, 0));
  EXPECT_DOUBLE_EQ(color_at(half, {0.0, 0.5}, {0.2, 0.1}, {39, 88}), 1.0);
  EXPECT_DOUBLE_EQ(color_at(half, {0.5, 0.5}, {0.2, 0.1}, {39, 88}), 0.5);
  EXPECT_DOUBLE_EQ(color_at(half, {1.5, 0.5}, {0.1, 0.1}, {39, 88}), 0.0);
  EXPECT_DOUBLE_EQ(color_at(std::nullopt, {0.5, 0.5}, {0.1, 0.1}, {39, 88}), 0.0);
  // A range that would wrap matches nothing.
  EXPECT_DOUBLE_EQ(color_at(green, {0.5, 0.5}, {0.1, 0.1}, {88, 39}), 0.0);
}

TEST(RewardPage, TitleOrHintInTheirBands) {
  EXPECT_TRUE(reward_page({{"点击空白处关闭", 0.5, 0.9}}));
  EXPECT_TRUE(reward_page({{"恭喜获得", 0.5, 0.3}}));
  EXPECT_FALSE(reward_page({{"获得奖励", 0.95, 0.3}}));
  EXPECT_FALSE(reward_page({{"获得奖励", 0.5, 0.5}}));
  EXPECT_FALSE(reward_page({}));
}

TEST(Resize, NoFrameNoPicture) {
  EXPECT_FALSE(resize(std::nullopt, LAYOUT));
  EXPECT_FALSE(resize(common::Frame(), LAYOUT));
  EXPECT_EQ(resize(testkit::blank(540, 960), LAYOUT)->size(), LAYOUT);
}

// A session stand-in whose reads come from a list.
struct ReadSession {
  std::vector<OcrLines> reads;
  int read_count = 0;
  std::vector<double> sleeps;
  std::vector<FracPoint> taps;
  bool running = true;
  std::optional<common::Frame> _last_frame;
  struct Ch {
    ReadSession* s;
    bool click(FracPoint p) {
      s->taps.push_back(p);
      return true;
    }
  };
  std::shared_ptr<Ch> ch = std::make_shared<Ch>(Ch{this});
  bool alive() const { return running; }
  bool sleep(double sec) {
    sleeps.push_back(sec);
    return running;
  }
  bool settle(double) { return true; }
  std::optional<OcrLines> ocr() {
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(read_count++), reads.size() - 1);
    return reads[i];
  }
};

TEST(ReadUntil, PausesOnlyBetweenReadings) {
  ReadSession never;
  never.reads = {{{"其他", 0.5, 0.5}}};
  EXPECT_FALSE(read_until(never, [](const OcrLines&) { return false; }));
  EXPECT_EQ(never.read_count, 5);
  EXPECT_EQ(never.sleeps, (std::vector<double>{0.4, 0.4, 0.4, 0.4}));

  ReadSession at_once;
  at_once.reads = {{{"其他", 0.5, 0.5}}};
  EXPECT_TRUE(read_until(at_once, [](const OcrLines&) { return true; }));
  EXPECT_EQ(at_once.read_count, 1);
  EXPECT_TRUE(at_once.sleeps.empty());

  ReadSession none;
  none.reads = {{}};
  EXPECT_FALSE(read_until(
      none, [](const OcrLines&) { return true; }, 0));
  EXPECT_EQ(none.read_count, 0);
}

TEST(CloseReward, NeedsTheRewardPageAndThePageBack) {
  ReadSession never;
  never.reads = {{{"其他", 0.5, 0.5}}};
  EXPECT_FALSE(close_reward(never, [](const OcrLines&) { return true; }));
  EXPECT_EQ(never.read_count, 5);
  EXPECT_TRUE(never.taps.empty());

  ReadSession ok;
  ok.reads = {{{"恭喜获得", 0.5, 0.3}}, {{"联盟宝藏", 0.5, 0.1}}};
  EXPECT_TRUE(close_reward(ok, [](const OcrLines& r) { return !reward_page(r); }));
  EXPECT_EQ(ok.taps, std::vector<FracPoint>{REWARD_CLOSE});

  // A page back with no text is no page back.
  ReadSession blank;
  blank.reads = {{{"恭喜获得", 0.5, 0.3}}, {}};
  EXPECT_FALSE(close_reward(blank, [](const OcrLines& r) { return !reward_page(r); }));
}

}  // namespace
}  // namespace side_chores
