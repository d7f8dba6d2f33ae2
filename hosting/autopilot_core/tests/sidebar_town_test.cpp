// The survivors welcome and the alliance-help tap on the town screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "session_rig.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"
#include "side_chores/town_hud.h"
#include "testing/temp_dir.h"

namespace autopilot::test {
namespace {

cv::Mat icon(cv::Scalar a, cv::Scalar b) {
  cv::Mat m(26, 28, CV_8UC3, cv::Scalar(20, 20, 20));
  cv::rectangle(m, cv::Rect(3, 4, 10, 15), a, -1);
  cv::circle(m, cv::Point(20, 13), 6, b, -1);
  cv::line(m, cv::Point(0, 24), cv::Point(27, 2), cv::Scalar(255, 255, 255), 1);
  return m;
}

const cv::Mat HELP = icon(cv::Scalar(40, 210, 250), cv::Scalar(230, 90, 30));
const cv::Mat SURVIVORS = icon(cv::Scalar(200, 60, 200), cv::Scalar(30, 220, 90));

// Pastes an icon scaled to the frame with its top-left at a ratio point.
testkit::Painter with_icon(const cv::Mat& img, FracPoint at, testkit::Painter more = {}) {
  return [=](common::Frame& f) {
    if (more) more(f);
    cv::Mat scaled;
    cv::resize(img, scaled,
               cv::Size(static_cast<int>(std::lround(img.cols * f.cols / 407.0)),
                        static_cast<int>(std::lround(img.rows * f.rows / 724.0))));
    scaled.copyTo(
        f(cv::Rect(cv::Point(static_cast<int>(at.x * f.cols), static_cast<int>(at.y * f.rows)), scaled.size())));
  };
}

FracRegion around(FracPoint at) { return {at.x - 0.02, at.y - 0.02, at.x + 0.1, at.y + 0.07}; }

constexpr FracPoint HELP_AT{0.68, 0.86};
constexpr FracPoint HELP_LATER{0.74, 0.86};
constexpr FracPoint SURVIVORS_AT{0.05, 0.2};

class TownOpportunitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cv::imwrite((dir_.path() / "alliance_help_icon.png").string(), HELP);
    cv::imwrite((dir_.path() / "survivor_arrival_icon.png").string(), SURVIVORS);
    side_chores::detail::set_town_assets_dir(dir_.path());
    side_chores::detail::reset_templates();
    rig_.script.screen("map", map_rows());
    rig_.script.screen("survivors", {{"幸存者抵达", 0.5, 0.38}, {"欢迎新成员", 0.5, 0.85}});
    rig_.script.screen("town_after", home_rows(), with_icon(HELP, HELP_LATER));
    rig_.script.on_tap("survivors", {0.4, 0.8, 0.6, 0.9}, "town_after");
  }
  void TearDown() override { side_chores::detail::set_town_assets_dir(std::nullopt); }

  std::vector<FracPoint> taps() { return rig_.ch().clicks(); }

  testkit::TempDir dir_;
  SessionRig rig_;
};

TEST_F(TownOpportunitiesTest, NoIconTapsNothing) {
  rig_.script.screen("home", home_rows());
  rig_.script.start("home");
  EXPECT_TRUE(rig_.s->_check_town_opportunities());
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(rig_.ch().grabs(), 1);
}

TEST_F(TownOpportunitiesTest, SurvivorsFirstThenHelpInAFreshFrame) {
  rig_.script.screen("home", home_rows(), with_icon(SURVIVORS, SURVIVORS_AT, with_icon(HELP, HELP_AT)));
  rig_.script.on_tap("home", around(SURVIVORS_AT), "survivors");
  rig_.script.start("home");
  EXPECT_TRUE(rig_.s->_check_town_opportunities());
  const auto t = taps();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(around(SURVIVORS_AT).contains(t[0]));
  EXPECT_NEAR(t[1].y, 0.85, 0.03);
  // The help icon is sought where the restored town shows it, not in the first frame.
  EXPECT_TRUE(around(HELP_LATER).contains(t[2]));
  EXPECT_GT(t[2].x, 0.75);  // the first frame had it centred near 0.71
  EXPECT_TRUE(rig_.logged("幸存者抵达：已点击欢迎新成员"));
  EXPECT_TRUE(rig_.logged("联盟帮助：已点击握手"));
}

TEST_F(TownOpportunitiesTest, SurvivorsPageNeverShownStillRestoresTheTown) {
  rig_.script.screen("home", home_rows(), with_icon(SURVIVORS, SURVIVORS_AT));
  rig_.script.screen("blank", {{"加载中", 0.5, 0.5}});
  rig_.script.on_tap("home", around(SURVIVORS_AT), "blank");
  rig_.script.on_key("blank", "esc", "town_after");
  rig_.script.start("home");
  const auto [ok, handled] = rig_.s->_handle_survivors(rig_.ch().grab());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(handled);
  EXPECT_EQ(taps().size(), 1u);
  EXPECT_GE(rig_.script.reads_of("blank"), 5);
  EXPECT_FALSE(rig_.logged("幸存者抵达：已点击欢迎新成员"));
}

TEST_F(TownOpportunitiesTest, AllianceHelpScanOnlyInTown) {
  rig_.script.start("map");
  EXPECT_EQ(rig_.s->_scan_alliance_help(), "联盟帮助：当前不在城镇主界面，本轮跳过");
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(rig_.script.current(), "map");

  rig_.script.screen("home", home_rows());
  rig_.script.start("home");
  EXPECT_EQ(rig_.s->_scan_alliance_help(), "联盟帮助：本轮未点击握手");
  EXPECT_FALSE(rig_.logged("联盟帮助：已点击握手"));

  rig_.script.start("town_after");
  EXPECT_EQ(rig_.s->_scan_alliance_help(), "联盟帮助：已点击握手");
  EXPECT_EQ(std::count(rig_.logs.begin(), rig_.logs.end(), "联盟帮助：已点击握手"), 1);
}

// Without the two pictures nothing is found: the scan goes on, and its
// results (go on; no handshake this round) are true, so no line names them.
TEST_F(TownOpportunitiesTest, MissingIconPicturesFindNothingAndSayNothing) {
  std::filesystem::remove(dir_.path() / "alliance_help_icon.png");
  std::filesystem::remove(dir_.path() / "survivor_arrival_icon.png");
  side_chores::detail::reset_templates();
  rig_.script.screen("home", home_rows(), with_icon(SURVIVORS, SURVIVORS_AT, with_icon(HELP, HELP_AT)));
  rig_.script.start("home");
  EXPECT_TRUE(rig_.s->_check_town_opportunities());
  EXPECT_TRUE(rig_.s->_check_town_opportunities());
  EXPECT_EQ(rig_.s->_scan_alliance_help(), "联盟帮助：本轮未点击握手");
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(rig_.logs, std::vector<std::string>{});
}

TEST_F(TownOpportunitiesTest, StoppedSessionDoesNothing) {
  rig_.script.screen("home", home_rows(), with_icon(HELP, HELP_AT));
  rig_.script.start("home");
  rig_.s->stop();
  EXPECT_FALSE(rig_.s->_check_town_opportunities());
  EXPECT_EQ(rig_.s->_scan_alliance_help(), "联盟帮助：当前不在城镇主界面，本轮跳过");
  EXPECT_TRUE(taps().empty());
}

}  // namespace
}  // namespace autopilot::test
