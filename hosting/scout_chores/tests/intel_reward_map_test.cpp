// The reward layer's closer over the intel map and the way from the town
// view to the intel map, over the screen script.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "intel_rig.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

using L = common::OcrLines;

const L LASTING_REWARD = {{"恭喜获得", 0.5, 0.2}, {"点击空白处退出", 0.4, 0.9}};
const FracPoint EXIT_HINT{0.4, 0.9};
const FracPoint BLANK{0.5, 0.93};

TEST(CloseIntelReward, ALayerThatStaysIsTappedEveryThirdPassAndNeverEscaped) {
  IntelRig rig;
  rig.script.screen("reward", LASTING_REWARD);
  rig.script.start("reward");
  EXPECT_FALSE(rig.i()._close_intel_reward());
  // Passes 0, 3, 6, 9, 12 and 15 of 16, at the hint's own place.
  EXPECT_EQ(rig.script.reads_of("reward"), 16);
  EXPECT_EQ(rig.ch().clicks().size(), 6u);
  EXPECT_EQ(rig.taps_near(EXIT_HINT), 6);
  EXPECT_TRUE(rig.ch().keys().empty());
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "情报：点击奖励页空白处退出，等待情报地图"), 6);
  ASSERT_FALSE(rig.logs.empty());
  EXPECT_EQ(rig.logs.back(), "情报：等待奖励弹窗关闭超时，不发送 ESC");
}

TEST(CloseIntelReward, TheFirstPassTapsAndTheMapEndsIt) {
  struct Case {
    L layer;
    FracPoint tap;
  };
  const Case cases[] = {
      // A title without an exit word: the blank point low on the screen.
      {{{"获得奖励", 0.5, 0.2}}, BLANK},
      // "退出" alone is no reward layer for the test, but the closer taps it.
      {{{"退出", 0.3, 0.85}}, {0.3, 0.85}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer.front().text);
    IntelRig rig;
    rig.script.screen("layer", c.layer);
    rig.script.screen("intel", intel_map());
    rig.script.on_tap("layer", ChoreRig::near(c.tap), "intel");
    rig.script.start("layer");
    EXPECT_TRUE(rig.i()._close_intel_reward());
    EXPECT_EQ(rig.script.reads_of("layer"), 1);
    EXPECT_EQ(rig.ch().clicks().size(), 1u);
    EXPECT_EQ(rig.taps_near(c.tap), 1);
  }
}

TEST(CloseIntelReward, AScreenThatIsNeitherLayerNorMapIsOnlyWaitedOn) {
  IntelRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  rig.script.start("home");
  const double start = rig.clock->now();
  EXPECT_FALSE(rig.i()._close_intel_reward());
  EXPECT_TRUE(rig.ch().clicks().empty());
  EXPECT_EQ(rig.script.reads_of("home"), 16);
  // Sixteen waits of about 0.4 s.
  EXPECT_GT(rig.clock->now() - start, 16 * 0.3);
  ASSERT_FALSE(rig.logs.empty());
  EXPECT_EQ(rig.logs.back(), "情报：等待奖励弹窗关闭超时，不发送 ESC");
}

TEST(CloseIntelReward, ATapNotSentEndsItWithoutALogLine) {
  IntelRig rig;
  auto flaky = std::make_shared<autopilot::test::FlakyChannel>();
  flaky->fail_click = [](FracPoint) { return true; };
  rig.use(flaky);
  rig.script.screen("reward", LASTING_REWARD);
  rig.script.start("reward");
  EXPECT_FALSE(rig.i()._close_intel_reward());
  EXPECT_EQ(rig.script.reads_of("reward"), 1);
  EXPECT_TRUE(rig.logs.empty());
}

// The town view's toggle offers the world map; the world map's shows "城镇".
const FracPoint WILD{0.86, 0.95};
const FracPoint TOWN{0.95, 0.95};
const FracPoint ICON{0.9, 0.6};

// The intel entry drawn as its picture, about 28 px on a 540-wide frame.
void paint_icon(IntelRig& rig, common::Frame& f) {
  const cv::Mat picture = cv::imread(common::path_utf8(rig.pictures.path() / INTEL_BUTTON_PICTURE));
  cv::Mat sized;
  cv::resize(picture, sized, cv::Size(28, 28), 0, 0, cv::INTER_NEAREST);
  const cv::Point at = common::to_px(ICON, f.size());
  sized.copyTo(f(cv::Rect(at.x - 14, at.y - 14, 28, 28)));
}

TEST(OpenIntel, BothToggleWordsMeanTheTownViewAndTheWildIsTapped) {
  IntelRig rig;
  rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", WILD.x, WILD.y}, {"城镇", TOWN.x, TOWN.y}});
  rig.script.screen("map", autopilot::test::map_rows(), [&](common::Frame& f) { paint_icon(rig, f); });
  rig.script.screen("intel", intel_map());
  rig.script.on_tap("home", ChoreRig::near(WILD), "map");
  rig.script.on_tap("map", ChoreRig::near(ICON, 0.03), "intel");
  rig.script.start("home");
  const auto lines = rig.i()._open_intel();
  ASSERT_TRUE(lines);
  EXPECT_EQ(autopilot::classify(*lines), "intel");
  EXPECT_TRUE(rig.logged("情报：当前在城镇，点击“野外”切换地图"));
  EXPECT_EQ(rig.taps_near(WILD), 1);
  EXPECT_EQ(rig.taps_near(TOWN), 0);
  // The icon by its picture, tapped at the match's centre.
  EXPECT_EQ(rig.taps_near(ICON, 0.03), 1);
  // The centre as ratios with three decimals, the score with two.
  const auto line = std::find_if(rig.logs.begin(), rig.logs.end(),
                                 [](const std::string& l) { return l.rfind("情报入口图标定位：(", 0) == 0; });
  ASSERT_NE(line, rig.logs.end());
  double x = 0, y = 0, score = 0;
  ASSERT_EQ(std::sscanf(line->c_str(), "情报入口图标定位：(%lf, %lf)，匹配 %lf", &x, &y, &score), 3) << *line;
  EXPECT_NEAR(x, ICON.x, 0.01);
  EXPECT_NEAR(y, ICON.y, 0.01);
  EXPECT_GE(score, 0.88);
  EXPECT_EQ(*line, fmt::format("情报入口图标定位：({:.3f}, {:.3f})，匹配 {:.2f}", x, y, score));
}

// The entry icon is looked for on six captures of the world map, none of
// them matching: no point is tapped in its place.
TEST(OpenIntel, AnIconNotSeenInSixCapturesIsNeverTappedAtAFixedPoint) {
  IntelRig rig;
  rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", WILD.x, WILD.y}});
  rig.script.screen("map", autopilot::test::map_rows());
  rig.script.on_tap("home", ChoreRig::near(WILD), "map");
  rig.script.start("home");
  EXPECT_FALSE(rig.i()._open_intel());
  // One reading finds the toggle's "城镇", six look for the icon.
  EXPECT_EQ(rig.script.grabs_of("map"), 1 + 6);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
  ASSERT_FALSE(rig.logs.empty());
  EXPECT_EQ(rig.logs.back(), "未识别到情报入口图标，不使用固定坐标点击");
}

// The icon counts from a score of 0.88: with a few of its columns painted
// over by the ground it scores above that and is tapped; with more, about
// 0.82, it is looked for six times and never tapped.
TEST(OpenIntel, TheIconIsTappedOnlyFromAScoreOfPointEightyEight) {
  for (const auto& [covered, tapped] : {std::pair{5, true}, std::pair{9, false}}) {
    SCOPED_TRACE(covered);
    IntelRig rig;
    const auto paint = [&](common::Frame& f) {
      paint_icon(rig, f);
      const cv::Point at = common::to_px(ICON, f.size());
      f(cv::Rect(at.x - 14, at.y - 14, covered, 28)).setTo(f.at<cv::Vec3b>(0, 0));
    };
    rig.script.screen("home", {{"联盟", 0.5, 0.95}, {"野外", WILD.x, WILD.y}});
    rig.script.screen("map", autopilot::test::map_rows(), paint);
    const common::Frame probe = rig.script.frame_of("map");
    const auto score =
        autopilot::_norm_matcher(INTEL_BUTTON_PICTURE, 467)
            ->match_in_region(probe, 0.78 * probe.cols, 0.4 * probe.rows, probe.cols, 0.88 * probe.rows, 0.0)
            .score;
    if (tapped)
      ASSERT_GT(score, 0.9);
    else
      ASSERT_TRUE(score > 0.75 && score < 0.86) << score;
    rig.script.screen("intel", intel_map());
    rig.script.on_tap("home", ChoreRig::near(WILD), "map");
    rig.script.on_tap("map", ChoreRig::near(ICON, 0.03), "intel");
    rig.script.start("home");
    EXPECT_EQ(rig.i()._open_intel().has_value(), tapped);
    EXPECT_EQ(rig.taps_near(ICON, 0.03), tapped ? 1 : 0);
    EXPECT_EQ(rig.logged("未识别到情报入口图标，不使用固定坐标点击"), !tapped);
  }
}

TEST(OpenIntel, AWildMapThatNeverComesStopsBeforeTheIconSearch) {
  IntelRig rig;
  rig.script.screen("home", autopilot::test::home_rows());
  // The tap lands, but the toggle keeps offering the world map.
  rig.script.screen("still_town", autopilot::test::home_rows());
  rig.script.on_tap("home", ChoreRig::near({0.9, 0.95}), "still_town");
  rig.script.start("home");
  EXPECT_FALSE(rig.i()._open_intel());
  EXPECT_EQ(rig.script.reads_of("still_town"), 12);
  EXPECT_EQ(rig.script.grabs_of("still_town"), 12);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
  ASSERT_FALSE(rig.logs.empty());
  EXPECT_EQ(rig.logs.back(), "情报：切换野外超时，未点击情报入口");
}

TEST(OpenIntel, AnIconTapThatLeadsNowhereIsReportedWithTheScreenAndASnapshot) {
  IntelRig rig;
  rig.script.screen("map", autopilot::test::map_rows(), [&](common::Frame& f) { paint_icon(rig, f); });
  rig.script.screen("nowhere", {});
  rig.script.on_tap("map", ChoreRig::near(ICON, 0.03), "nowhere");
  rig.script.start("map");
  EXPECT_FALSE(rig.i()._open_intel());
  EXPECT_EQ(rig.taps_near(ICON, 0.03), 1);
  ASSERT_FALSE(rig.logs.empty());
  const std::string& last = rig.logs.back();
  EXPECT_EQ(last.rfind("情报：点击入口后未进入情报界面，当前屏幕 ", 0), 0u) << last;
  EXPECT_NE(last.find("（无）"), std::string::npos) << last;
  EXPECT_TRUE(rig.i().result._error_snapshot);
}

}  // namespace
}  // namespace scout_chores::test
