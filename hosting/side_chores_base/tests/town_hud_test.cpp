#include "side_chores/town_hud.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace {

using common::FracPoint;
using common::OcrLines;

cv::Mat make_icon() {
  cv::Mat icon(24, 26, CV_8UC3, cv::Scalar(20, 20, 20));
  cv::rectangle(icon, cv::Rect(3, 4, 9, 14), cv::Scalar(40, 210, 250), -1);
  cv::circle(icon, cv::Point(18, 12), 5, cv::Scalar(230, 90, 30), -1);
  cv::line(icon, cv::Point(0, 22), cv::Point(25, 2), cv::Scalar(255, 255, 255), 1);
  return icon;
}

cv::Mat town_frame(int w, int h) {
  cv::Mat f = testkit::blank(w, h, cv::Scalar(70, 90, 110));
  testkit::noise(f, 25, 3);
  return f;
}

class TownHudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    icon_ = make_icon();
    cv::imwrite((dir_.path() / "alliance_help_icon.png").string(), icon_);
    cv::imwrite((dir_.path() / "survivor_arrival_icon.png").string(), icon_);
    side_chores::detail::set_town_assets_dir(dir_.path());
    side_chores::detail::reset_templates();
  }
  void TearDown() override {
    side_chores::detail::set_town_assets_dir(std::nullopt);
    side_chores::detail::reset_templates();
  }

  // Pastes the icon scaled to the frame, its top-left at a ratio point.
  void paste(cv::Mat& frame, FracPoint at) {
    cv::Mat scaled;
    cv::resize(icon_, scaled,
               cv::Size(static_cast<int>(std::lround(icon_.cols * frame.cols / 407.0)),
                        static_cast<int>(std::lround(icon_.rows * frame.rows / 724.0))));
    const cv::Point p(static_cast<int>(at.x * frame.cols), static_cast<int>(at.y * frame.rows));
    scaled.copyTo(frame(cv::Rect(p, scaled.size())));
  }

  testkit::TempDir dir_;
  cv::Mat icon_;
};

TEST_F(TownHudTest, FindsEachIconInsideItsBoxAtTheFrameScale) {
  struct Case {
    int w, h;
    const char* name;
    FracPoint at;
  };
  for (const Case& c : {Case{407, 724, "alliance_help", {0.70, 0.86}}, Case{814, 1448, "alliance_help", {0.70, 0.86}},
                        Case{540, 960, "survivors", {0.05, 0.2}}, Case{600, 900, "survivors", {0.05, 0.2}}}) {
    cv::Mat frame = town_frame(c.w, c.h);
    paste(frame, c.at);
    const auto pos = side_chores::town_opportunity(frame, c.name);
    ASSERT_TRUE(pos.has_value()) << c.w << "x" << c.h << " " << c.name;
    const double cx = c.at.x + icon_.cols / 407.0 / 2.0;
    const double cy = c.at.y + icon_.rows / 724.0 / 2.0;
    EXPECT_NEAR(pos->x, cx, 2.0 / c.w) << c.w;
    EXPECT_NEAR(pos->y, cy, 2.0 / c.h) << c.h;
  }
}

TEST_F(TownHudTest, NoIconOutsideItsBoxOrWithoutFrameOrTemplate) {
  cv::Mat frame = town_frame(407, 724);
  paste(frame, {0.4, 0.5});  // in neither box
  EXPECT_FALSE(side_chores::town_opportunity(frame, "alliance_help"));
  EXPECT_FALSE(side_chores::town_opportunity(frame, "survivors"));
  EXPECT_FALSE(side_chores::town_opportunity(cv::Mat(), "survivors"));
  EXPECT_FALSE(side_chores::town_opportunity(std::optional<common::Frame>(), "survivors"));
  EXPECT_THROW(side_chores::town_opportunity(frame, "nothing"), std::out_of_range);

  testkit::TempDir empty;
  side_chores::detail::set_town_assets_dir(empty.path());
  cv::Mat shown = town_frame(407, 724);
  paste(shown, {0.70, 0.86});
  EXPECT_FALSE(side_chores::town_opportunity(shown, "alliance_help"));
  // The missing picture stays missing while the program runs.
  cv::imwrite((empty.path() / "alliance_help_icon.png").string(), icon_);
  EXPECT_FALSE(side_chores::town_opportunity(shown, "alliance_help"));
  side_chores::detail::reset_templates();
  EXPECT_TRUE(side_chores::town_opportunity(shown, "alliance_help"));
}

// The template is loaded on the first call, with or without a frame, and kept.
TEST_F(TownHudTest, AnAbsentFrameStillLoadsAndKeepsTheTemplate) {
  cv::Mat shown = town_frame(407, 724);
  paste(shown, {0.70, 0.86});
  EXPECT_FALSE(side_chores::town_opportunity(std::optional<common::Frame>(), "alliance_help"));
  std::filesystem::remove(dir_.path() / "alliance_help_icon.png");
  EXPECT_TRUE(side_chores::town_opportunity(shown, "alliance_help"));

  testkit::TempDir empty;
  side_chores::detail::set_town_assets_dir(empty.path());
  side_chores::detail::reset_templates();
  EXPECT_FALSE(side_chores::town_opportunity(std::optional<common::Frame>(), "alliance_help"));
  cv::imwrite((empty.path() / "alliance_help_icon.png").string(), icon_);
  EXPECT_FALSE(side_chores::town_opportunity(shown, "alliance_help"));
}

// All five factors are tried and the best one places the icon, not the first
// that passes the threshold.
TEST_F(TownHudTest, TheBestOfTheFiveFactorsPlacesTheIcon) {
  cv::Mat frame = town_frame(814, 1448);
  const double factor = 1.2;
  const int tw = static_cast<int>(common::round_half_even_int(icon_.cols * 814 / 407.0 * factor));
  const int th = static_cast<int>(common::round_half_even_int(icon_.rows * 1448 / 724.0 * factor));
  cv::Mat big;
  cv::resize(icon_, big, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
  const cv::Point at(static_cast<int>(0.70 * 814), static_cast<int>(0.855 * 1448));
  big.copyTo(frame(cv::Rect(at, big.size())));
  const auto pos = side_chores::town_opportunity(frame, "alliance_help");
  ASSERT_TRUE(pos);
  EXPECT_DOUBLE_EQ(pos->x, (at.x + tw / 2.0) / 814.0);
  EXPECT_DOUBLE_EQ(pos->y, (at.y + th / 2.0) / 1448.0);
}

TEST_F(TownHudTest, FourChannelFramesAreSearchedOnTheirColours) {
  cv::Mat frame = town_frame(407, 724);
  paste(frame, {0.02, 0.19});
  cv::Mat bgra;
  cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(side_chores::town_opportunity(bgra, "survivors"));
}

TEST(SurvivorWelcomeTest, NeedsTheTitleAndExactlyOneButton) {
  const OcrLines page = {{"幸存者抵达", 0.5, 0.38}, {"欢迎 新成员", 0.5, 0.85}};
  ASSERT_TRUE(side_chores::survivor_welcome_button(page));
  EXPECT_EQ(*side_chores::survivor_welcome_button(page), (FracPoint{0.5, 0.85}));
  EXPECT_FALSE(side_chores::survivor_welcome_button(OcrLines{{"欢迎新成员", 0.5, 0.85}}));
  EXPECT_FALSE(side_chores::survivor_welcome_button(OcrLines{{"幸存者抵达", 0.5, 0.3}, {"欢迎新成员", 0.5, 0.85}}));
  EXPECT_FALSE(side_chores::survivor_welcome_button(
      OcrLines{{"幸存者抵达", 0.5, 0.38}, {"欢迎新成员", 0.4, 0.85}, {"欢迎新成员", 0.6, 0.85}}));
  EXPECT_FALSE(side_chores::survivor_welcome_button(std::optional<OcrLines>()));
}

struct FakeSession {
  bool live = true;
  int stop_after_sleeps = -1;
  int sleeps = 0;
  int reads = 0;
  std::vector<std::optional<OcrLines>> screens;
  bool alive() const { return live; }
  bool sleep(double) {
    ++sleeps;
    if (stop_after_sleeps >= 0 && sleeps > stop_after_sleeps) live = false;
    return live;
  }
  std::optional<OcrLines> ocr() {
    const auto& s = screens[std::min<size_t>(reads, screens.size() - 1)];
    ++reads;
    return s;
  }
};

TEST(ReadUntilTest, PollsUntilThePredicateHolds) {
  const OcrLines page = {{"幸存者抵达", 0.5, 0.38}, {"欢迎新成员", 0.5, 0.85}};
  FakeSession s;
  s.screens = {std::nullopt, OcrLines{{"x", 0.1, 0.1}}, page};
  std::vector<size_t> seen;
  auto rows = side_chores::read_until(s, [&](const OcrLines& r) {
    seen.push_back(r.size());
    return side_chores::survivor_welcome_button(r);
  });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, page);
  EXPECT_EQ(s.reads, 3);
  EXPECT_EQ(s.sleeps, 2);
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));  // a failed grab reaches the test as no lines

  FakeSession never;
  never.screens = {OcrLines{}};
  EXPECT_FALSE(side_chores::read_until(never, [](const OcrLines&) { return false; }));
  EXPECT_EQ(never.reads, 5);
  EXPECT_EQ(never.sleeps, 4);

  FakeSession stopped;
  stopped.live = false;
  stopped.screens = {page};
  EXPECT_FALSE(side_chores::read_until(stopped, [](const OcrLines&) { return true; }));
  EXPECT_EQ(stopped.reads, 0);

  FakeSession stops_in_pause;
  stops_in_pause.stop_after_sleeps = 0;
  stops_in_pause.screens = {OcrLines{}};
  EXPECT_FALSE(side_chores::read_until(
      stops_in_pause, [](const OcrLines&) { return false; }, 3));
  EXPECT_EQ(stops_in_pause.reads, 1);
}

}  // namespace
