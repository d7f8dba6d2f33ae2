// Markers, the expert icon, the detail buttons and the text tests on
// synthetic frames and rows.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "autopilot/feature_pages_intel.h"
#include "common/paths.h"
#include "matcher/template_matcher.h"
#include "intel_rig.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace scout_chores::test {
namespace {

const testkit::Color RED(40, 40, 230);
const testkit::Color GREEN(60, 200, 40);
const testkit::Color GREY(70, 70, 70);

common::Frame map_frame() { return testkit::blank(540, 960, GREY); }

TEST(IntelMarkers, NoFrameAndAnEmptyMapGiveNoMarkers) {
  EXPECT_TRUE(HostingIntelMixin::_intel_markers(std::nullopt).empty());
  EXPECT_TRUE(HostingIntelMixin::_intel_markers(map_frame()).empty());
}

// Only a missing picture is no picture: the image library's complaint about
// an empty one reaches the caller.
TEST(IntelMarkers, AnEmptyPictureIsNoMissingOne) {
  EXPECT_ANY_THROW(HostingIntelMixin::_intel_markers(common::Frame()));
}

// The window cuts off rows as computed: on a picture 6 rows high no top row
// is cut, so a marker in the top rows is found there, not lower down.
TEST(IntelMarkers, TheWindowCutsOffExactlyItsComputedRows) {
  common::Frame f = testkit::blank(100, 6);
  f(cv::Rect(40, 0, 20, 4)).setTo(cv::Scalar(0, 0, 255));
  const IntelMarkers got = HostingIntelMixin::_intel_markers(f);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].x, 0.495, 1e-9);
  EXPECT_LT(got[0].y, 0.3);
}

TEST(IntelMarkers, SaturatedDiscsInsideTheWindowAreFoundInOrder) {
  common::Frame f = map_frame();
  testkit::circle(f, {0.7, 0.3}, 0.045, RED);
  testkit::circle(f, {0.3, 0.3}, 0.045, RED);
  testkit::circle(f, {0.5, 0.6}, 0.045, RED);
  // Outside the search window: above 0.16 and below 0.73.
  testkit::circle(f, {0.5, 0.1}, 0.045, RED);
  testkit::circle(f, {0.5, 0.85}, 0.045, RED);
  const auto markers = HostingIntelMixin::_intel_markers(f);
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_NEAR(markers[0].x, 0.3, 0.02);
  EXPECT_NEAR(markers[0].y, 0.3, 0.02);
  EXPECT_NEAR(markers[1].x, 0.7, 0.02);
  EXPECT_NEAR(markers[2].y, 0.6, 0.02);
  for (const auto& m : markers) EXPECT_FALSE(m.done);
}

TEST(IntelMarkers, APaleBlobDoesNotPassTheFinalCheck) {
  common::Frame f = map_frame();
  testkit::circle(f, {0.5, 0.4}, 0.045, testkit::Color(120, 110, 130));
  EXPECT_TRUE(HostingIntelMixin::_intel_markers(f).empty());
}

// The circle pass keeps a circle only when at least 30 % of its square is
// saturated. A white disc whose middle holds a red bar too thin for the band
// pass: the bar alone is about a fifth of the square, and a dark red ground
// (too dark for the colour bands and the final check) brings the share
// to about two fifths, but not one of saturation 90 exactly. The final check
// passes either way.
TEST(IntelMarkers, ACircleNeedsThirtyPercentSaturatedPixelsInItsSquare) {
  struct Case {
    testkit::Color ground;
    bool kept;
  };
  for (const Case& c : {Case{testkit::Color(0, 0, 0), false}, Case{testkit::Color(0, 0, 40), true},
                        Case{testkit::Color(22, 22, 34), false}}) {
    SCOPED_TRACE(c.kept);
    common::Frame f = testkit::blank(540, 960, c.ground);
    cv::circle(f, {270, 400}, 30, cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_8);
    f(cv::Rect(250, 392, 40, 17)).setTo(cv::Scalar(0, 0, 255));
    const IntelMarkers got = HostingIntelMixin::_intel_markers(f);
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_NEAR(got[0].x, 0.5, 0.005);
      EXPECT_NEAR(got[0].y, 400.0 / 960, 0.005);
    }
  }
}

// The final check keeps a find only when at least 40 % of the square of
// 2 x 20 px around it is saturated and bright: a red square of 24 px covers
// 36 % of it, one of 26 px 42 %.
TEST(IntelMarkers, AFindNeedsFortyPercentStrongPixelsAroundIt) {
  for (const int side : {24, 26}) {
    SCOPED_TRACE(side);
    common::Frame f = testkit::blank(540, 960);
    f(cv::Rect(257, 387, side, side)).setTo(cv::Scalar(0, 0, 255));
    EXPECT_EQ(HostingIntelMixin::_intel_markers(f).size(), side == 26 ? 1u : 0u);
  }
}

TEST(IntelMarkers, TheDoneMarkBesideAMarkerPutsItFirst) {
  testkit::TempDir dir;
  // The done mark: a white tick box on green.
  common::Frame mark = testkit::blank(12, 12, GREEN);
  testkit::fill(mark, {0.25, 0.25, 0.75, 0.75}, testkit::Color(250, 250, 250));
  testkit::fill(mark, {0.4, 0.4, 0.6, 0.6}, testkit::Color(20, 20, 20));
  ASSERT_TRUE(cv::imwrite(common::path_utf8(dir.path() / "intel_done.png"), mark));
  side_chores::detail::set_town_assets_dir(dir.path());
  common::Frame f = map_frame();
  testkit::circle(f, {0.3, 0.3}, 0.045, RED);
  testkit::circle(f, {0.6, 0.55}, 0.045, RED);
  // The mark above and right of the second marker, cut at a width of 490.
  const double s = 540.0 / 490.0;
  cv::Mat big;
  cv::resize(mark, big, cv::Size(), s, s, cv::INTER_NEAREST);
  big.copyTo(f(cv::Rect(324 + 6, 528 - 20, big.cols, big.rows)));
  const auto markers = HostingIntelMixin::_intel_markers(f);
  side_chores::detail::set_town_assets_dir(std::nullopt);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_TRUE(markers[0].done);
  EXPECT_NEAR(markers[0].x, 0.6, 0.02);
  EXPECT_FALSE(markers[1].done);
}

TEST(IntelRunState, KeysRoundHalvesToEvenAndNearnessIsStrict) {
  EXPECT_EQ(marker_key(0.5, 0.5).first, 12);
  EXPECT_EQ(marker_key(0.49, 0.5).first, 12);
  EXPECT_EQ(marker_key(0.51, 0.5).first, 13);
  EXPECT_EQ(marker_key(0.53, 0.5).first, 13);
  EXPECT_TRUE(near_ghost(0.52, 0.52, 0.5, 0.5));
  EXPECT_FALSE(near_target(0.52, 0.52, 0.5, 0.5));
  EXPECT_FALSE(near_ghost(0.53, 0.5, 0.5, 0.5));
  EXPECT_FALSE(near_target(0.5, 0.518, 0.5, 0.5));
  // Distances that are the tolerance exactly are not near.
  EXPECT_FALSE(near_target(0.025, 0.0, 0.0, 0.0));
  EXPECT_FALSE(near_target(0.0, 0.018, 0.0, 0.0));
  EXPECT_FALSE(near_ghost(0.03, 0.0, 0.0, 0.0));
  EXPECT_FALSE(near_ghost(0.0, 0.025, 0.0, 0.0));
  EXPECT_TRUE(near_ghost(0.0, 0.024, 0.0, 0.0));
  std::vector<GhostTry> tries = {{0.5, 0.5, 1}, {0.51, 0.5, 1}};
  EXPECT_EQ(matching_ghost_try(tries, 0.529, 0.524), &tries[0]);
  EXPECT_EQ(matching_ghost_try(tries, 0.45, 0.5), nullptr);
  EXPECT_EQ(intel_kind("营救幸存者英雄之旅"), "营救幸存者");
  EXPECT_EQ(intel_kind("狩猎等级"), std::nullopt);
  // Finished intel waits for its claim: worked only while claiming.
  IntelRunState st;
  st.auto_claim = false;
  EXPECT_FALSE(st.eligible({0.5, 0.5, true}));
  EXPECT_TRUE(st.eligible({0.5, 0.5, false}));
  st.auto_claim = true;
  EXPECT_TRUE(st.eligible({0.5, 0.5, true}));
}

TEST(IntelButtons, TheWordTestIsEqualityWithTheRescueDigits) {
  struct Case {
    const char* text;
    const char* label;
    bool hit;
  };
  const Case cases[] = {
      {"营 救", "营救", true},  {"营救12", "营救", true},     {"营救１２３", "营救", true}, {"营救1234", "营救", false},
      {"营救a", "营救", false}, {"出征12", "出征", false},    {"立即出征", "出征", false},  {"出征", "出征", true},
      {"战斗", "战斗", true},   {"\u3000探险", "探险", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HostingIntelMixin::_intel_button_text(c.text, c.label), c.hit) << c.text;
}

TEST(IntelButtons, QueueFullPromptByPhraseOrOffer) {
  struct Case {
    common::OcrLines lines;
    bool full;
  };
  const Case cases[] = {
      {{}, false},
      {{{"队列不足", 0.5, 0.5}}, true},
      {{{"行军队列", 0.5, 0.5}}, false},
      {{{"行军队列", 0.5, 0.4}, {"前往购买", 0.5, 0.6}}, true},
      {{{"行军队列", 0.5, 0.4}, {"已满", 0.5, 0.45}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(HostingIntelMixin::_intel_queue_full(c.lines), c.full);
  EXPECT_FALSE(HostingIntelMixin::_intel_queue_full(std::nullopt));
}

TEST(IntelButtons, BattleOrangeNeedsMoreThanAFifth) {
  common::Frame f = testkit::blank(100, 100, GREY);
  // 20 of 100 columns orange in the box: exactly a fifth is not enough.
  f(cv::Rect(0, 0, 20, 100)).setTo(cv::Scalar(0, 140, 255));
  EXPECT_FALSE(HostingIntelMixin::_battle_orange(f, {0.0, 0.0, 1.0, 1.0}));
  f(cv::Rect(20, 0, 1, 100)).setTo(cv::Scalar(0, 140, 255));
  EXPECT_TRUE(HostingIntelMixin::_battle_orange(f, {0.0, 0.0, 1.0, 1.0}));
  EXPECT_FALSE(HostingIntelMixin::_battle_orange(f, {1.2, 1.2, 1.5, 1.5}));
}

struct TitleButtonCase {
  double width;  // ratio of the frame width
  double cx;
  bool two;
  bool found;
};

class TitleButton : public ::testing::TestWithParam<TitleButtonCase> {};

TEST_P(TitleButton, OneButtonShapedBlobUnderTheTitle) {
  const auto c = GetParam();
  IntelRig rig;
  rig.script.screen("rescue", {{"营救 幸存者", 0.5, 0.3}}, [c](common::Frame& f) {
    testkit::fill(f, {c.cx - c.width / 2, 0.5, c.cx + c.width / 2, 0.55}, GREEN);
    if (c.two) testkit::fill(f, {c.cx - c.width / 2, 0.58, c.cx + c.width / 2, 0.63}, GREEN);
  });
  rig.script.start("rescue");
  const auto at = rig.i()._intel_rescue_button({{"营救 幸存者", 0.5, 0.3}});
  EXPECT_EQ(at.has_value(), c.found);
  if (at) {
    EXPECT_NEAR(at->x, c.cx, 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleButton,
                         ::testing::Values(TitleButtonCase{0.3, 0.5, false, true},
                                           TitleButtonCase{0.3, 0.57, false, false},
                                           TitleButtonCase{0.25, 0.5, false, false},
                                           TitleButtonCase{0.3, 0.5, true, false}));

TEST(TitleButtonTitle, NoTitleNoCapture) {
  IntelRig rig;
  rig.script.screen("rescue", {{"营救幸存者", 0.5, 0.5}});
  rig.script.start("rescue");
  EXPECT_FALSE(rig.i()._intel_rescue_button({{"营救幸存者", 0.5, 0.5}}));
  EXPECT_FALSE(rig.i()._intel_rescue_button({{"营救幸存者", 0.85, 0.3}}));
  EXPECT_EQ(rig.script.grabs_of("rescue"), 0);
}

class ExpertIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    icon_ = testkit::blank(30, 30, testkit::Color(200, 120, 20));
    testkit::fill(icon_, {0.2, 0.2, 0.8, 0.5}, testkit::Color(250, 250, 250));
    testkit::fill(icon_, {0.3, 0.6, 0.7, 0.9}, testkit::Color(20, 200, 240));
    ASSERT_TRUE(cv::imwrite(common::path_utf8(dir_.path() / "intel_expert.png"), icon_));
    side_chores::detail::set_town_assets_dir(dir_.path());
  }
  void TearDown() override { side_chores::detail::set_town_assets_dir(std::nullopt); }
  // The icon at its size for a frame 540 wide (cut at 411).
  void put(common::Frame& f, int x, int y) const {
    cv::Mat big;
    const double s = 540.0 / 411.0;
    cv::resize(icon_, big, cv::Size(), s, s, cv::INTER_NEAREST);
    big.copyTo(f(cv::Rect(x, y, big.cols, big.rows)));
  }
  testkit::TempDir dir_;
  common::Frame icon_;
};

TEST_F(ExpertIcon, FoundInTheTopLeftAsRatiosOfTheWholeFrame) {
  common::Frame f = map_frame();
  put(f, 40, 150);
  const auto at = HostingIntelMixin::_find_intel_expert(f);
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, (40 + 20) / 540.0, 0.01);
  EXPECT_NEAR(at->y, (150 + 20) / 960.0, 0.01);
  EXPECT_FALSE(HostingIntelMixin::_find_intel_expert(map_frame()));
  cv::Mat grey(960, 540, CV_8UC1, cv::Scalar(0));
  EXPECT_FALSE(HostingIntelMixin::_find_intel_expert(grey));
  EXPECT_FALSE(HostingIntelMixin::_find_intel_expert(common::Frame()));
}

TEST_F(ExpertIcon, ATapThatTakesIsConfirmedAndOneThatDoesNotIsTriedTwice) {
  for (const bool takes : {true, false}) {
    IntelRig rig;
    ASSERT_TRUE(cv::imwrite(common::path_utf8(rig.pictures.path() / INTEL_EXPERT_PICTURE), icon_));
    const auto painter = [this](common::Frame& f) { put(f, 40, 150); };
    rig.script.screen("with_icon", intel_map(), painter);
    rig.script.screen("plain", intel_map());
    if (takes) rig.script.on_any_tap("with_icon", "plain");
    rig.script.start("with_icon");
    EXPECT_EQ(rig.i()._activate_intel_expert(), std::optional<bool>(true));
    EXPECT_EQ(rig.ch().clicks().size(), takes ? 1u : 2u);
    EXPECT_EQ(rig.logged_part("已消失"), takes);
  }
}

// An icon that stays is tapped a second time where the last look found it.
TEST_F(ExpertIcon, TheSecondTapGoesWhereTheIconNowIs) {
  IntelRig rig;
  ASSERT_TRUE(cv::imwrite(common::path_utf8(rig.pictures.path() / INTEL_EXPERT_PICTURE), icon_));
  rig.script.screen("first", intel_map(), [this](common::Frame& f) { put(f, 40, 150); });
  rig.script.screen("moved", intel_map(), [this](common::Frame& f) { put(f, 70, 200); });
  rig.script.on_any_tap("first", "moved");
  rig.script.start("first");
  EXPECT_EQ(rig.i()._activate_intel_expert(), std::optional<bool>(true));
  const auto clicks = rig.ch().clicks();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_NEAR(clicks[0].x, (40 + 20) / 540.0, 0.01);
  EXPECT_NEAR(clicks[0].y, (150 + 20) / 960.0, 0.01);
  EXPECT_NEAR(clicks[1].x, (70 + 20) / 540.0, 0.01);
  EXPECT_NEAR(clicks[1].y, (200 + 20) / 960.0, 0.01);
  EXPECT_TRUE(rig.logged("情报：左上角情报专家图标点击后未消失，继续当前情报流程"));
}

// Once the expert is on, the quick run reads the map and its bar afresh and
// works on neither the old picture nor a guess.
TEST_F(ExpertIcon, TheQuickRunReadsTheMapAgainAfterTheExpert) {
  struct Case {
    const char* what;
    common::OcrLines after;  // the screen once the icon is gone
    common::TaskResult want;
  };
  const Case cases[] = {
      {"not the map", {{"活动中心", 0.5, 0.1}}, {false, "情报专家开启后地图识别失败，停止操作"}},
      {"no bar", intel_map(), {false, "情报专家开启后一键情报底栏消失，停止操作"}},
  };
  for (const auto& c : cases) {
    IntelRig rig;
    ASSERT_TRUE(cv::imwrite(common::path_utf8(rig.pictures.path() / INTEL_EXPERT_PICTURE), icon_));
    const common::OcrLines bar = intel_map({{"全部执行(3)", 0.3, 0.92}});
    rig.script.screen("with_icon", bar, [this](common::Frame& f) { put(f, 40, 150); });
    rig.script.screen("after", c.after);
    rig.script.on_any_tap("with_icon", "after");
    rig.script.start("with_icon");
    const common::Frame frame = rig.script.frame_of("with_icon");
    const auto parsed = autopilot::parse_intel_quick_bar(bar, frame);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(rig.i()._auto_intel_quick(frame, bar, *parsed), c.want) << c.what;
    // Only the icon was tapped: execute-all of the old picture never.
    EXPECT_EQ(rig.ch().clicks().size(), 1u) << c.what;
    EXPECT_TRUE(rig.logged("情报：左上角情报专家图标已消失，确认生效")) << c.what;
  }
}

// The matcher of a picture missing at its first search is kept: one put in
// its place while the program runs is not read.
TEST_F(ExpertIcon, AMissingTemplateFindsNothingAndIsNotReadAgain) {
  testkit::TempDir empty;
  side_chores::detail::set_town_assets_dir(empty.path());
  const auto first = HostingIntelMixin::_intel_expert_matcher();
  EXPECT_FALSE(first->ok());
  common::Frame f = map_frame();
  put(f, 40, 150);
  EXPECT_FALSE(HostingIntelMixin::_find_intel_expert(f));
  ASSERT_TRUE(cv::imwrite(common::path_utf8(empty.path() / INTEL_EXPERT_PICTURE), icon_));
  EXPECT_FALSE(HostingIntelMixin::_find_intel_expert(f));
  EXPECT_EQ(HostingIntelMixin::_intel_expert_matcher(), first);
  // Present from the first search, the same picture is found.
  side_chores::detail::set_town_assets_dir(dir_.path());
  EXPECT_TRUE(HostingIntelMixin::_find_intel_expert(f));
  EXPECT_EQ(HostingIntelMixin::_intel_expert_matcher(), HostingIntelMixin::_intel_expert_matcher());
}

}  // namespace
}  // namespace scout_chores::test
