#include "testing/screen_script.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "familiar_reforge/ocr.h"

namespace {

using testkit::ScreenScript;

TEST(ScreenScript, TapsKeysAndSwipesMoveOnAndOcrFollowsTheGrabbedFrame) {
  testkit::ScopedFakeClock clock;
  ScreenScript script(&*clock);
  script.screen("popup", {{"确定", 0.5, 0.8}});
  script.screen("home", {{"野外", 0.9, 0.95}});
  script.screen("page", {{"页面", 0.5, 0.1}});
  script.on_tap("popup", {0.4, 0.7, 0.6, 0.9}, "home");
  script.on_key("page", "esc", "home");
  script.on_swipe("home", "page", true);
  script.start("popup");
  auto ch = script.channel();

  auto f = ch->grab();
  ASSERT_TRUE(f);
  auto lines = familiar_reforge::ocr_lines(*f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "确定");
  EXPECT_NEAR(lines[0].cx / f->cols, 0.5, 1e-6);
  EXPECT_NEAR(lines[0].cy / f->rows, 0.8, 1e-6);

  ch->click({0.1, 0.1});
  EXPECT_EQ(script.current(), "popup");
  ch->click({0.5, 0.8});
  EXPECT_EQ(script.current(), "home");
  ch->swipe({0.3, 0.44}, {0.3, 0.65});  // downward: no rule
  EXPECT_EQ(script.current(), "home");
  ch->swipe({0.3, 0.65}, {0.3, 0.44});
  EXPECT_EQ(script.current(), "page");
  ch->key("esc");
  EXPECT_EQ(script.history(), (std::vector<std::string>{"popup", "home", "page", "home"}));
  EXPECT_EQ(script.grabs_of("popup"), 1 + 2);  // the grab above and two pre-input frames
}

TEST(ScreenScript, FramesDifferPerScreenAndTimeMovesOn) {
  testkit::ScopedFakeClock clock;
  ScreenScript script(&*clock, 270, 480);
  script.screen("loading", {});
  script.screen("home", {{"野外", 0.9, 0.95}});
  script.after("loading", 5.0, "home");
  script.start("loading");
  cv::Mat a = script.frame_of("loading"), b = script.frame_of("home");
  EXPECT_EQ(a.size(), cv::Size(270, 480));
  EXPECT_GT(cv::norm(a, b, cv::NORM_L1), 0.0);
  cv::Scalar mean, sd;
  cv::meanStdDev(a.reshape(1), mean, sd);
  EXPECT_GT(sd[0], 8.0);
  clock->sleep(4.9);
  EXPECT_EQ(script.current(), "loading");
  clock->sleep(0.2);
  EXPECT_EQ(script.current(), "home");
}

TEST(ScreenScript, SuccessiveReadsAndBandPatches) {
  testkit::ScopedFakeClock clock;
  ScreenScript script(&*clock);
  testkit::Screen s;
  s.name = "list";
  s.reads = {{{"A", 0.3, 0.3}}, {{"B", 0.3, 0.3}}};
  s.band_lines = {{"取消", 0.34, 0.62}};
  script.screen(s);
  script.start("list");
  auto f = *script.channel()->grab();
  EXPECT_EQ(familiar_reforge::ocr_lines(f)[0].text, "A");
  EXPECT_EQ(familiar_reforge::ocr_lines(f)[0].text, "B");
  EXPECT_EQ(familiar_reforge::ocr_lines(f)[0].text, "B");
  cv::Mat band = f(cv::Rect(65, 288, 410, 403)).clone();
  auto lines = familiar_reforge::ocr_lines(band);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].cx / band.cols, (0.34 - 0.12) / 0.76, 1e-3);
  EXPECT_EQ(script.reads_of("list"), 3);
}

TEST(ScreenScript, ARegionReadInPlaceGivesTheLinesInsideIt) {
  testkit::ScopedFakeClock clock;
  ScreenScript script(&*clock);
  script.screen("sidebar", {{"城镇", 0.4, 0.4}, {"左边", 0.1, 0.4}, {"野外", 0.9, 0.95}});
  script.start("sidebar");
  auto f = *script.channel()->grab();
  const cv::Mat region = f(cv::Rect(f.cols / 4, f.rows / 4, f.cols / 2, f.rows / 2));
  auto lines = familiar_reforge::ocr_lines(region);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "城镇");
  EXPECT_NEAR(lines[0].cx / region.cols, 0.3, 1e-2);
  EXPECT_NEAR(lines[0].cy / region.rows, 0.3, 1e-2);
  // The whole frame still reads whole; a copied cut-out is a band, not a region.
  EXPECT_EQ(familiar_reforge::ocr_lines(f).size(), 3u);
  EXPECT_TRUE(familiar_reforge::ocr_lines(f(cv::Rect(0, 0, f.cols / 2, f.rows / 4)).clone()).empty());
  EXPECT_EQ(script.reads_of("sidebar"), 2);
  EXPECT_EQ(script.region_reads_of("sidebar"), 1);
}

}  // namespace
