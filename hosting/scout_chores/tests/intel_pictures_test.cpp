// The intel pictures absent from the assets folder, as the Windows package
// leaves it: a step looks for its picture as always and finds nothing, so it
// runs as it does where the picture is on file and nothing on the screen
// matches it. None of these steps ends in a result that would then be
// untrue, so no line names a missing file.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "intel_rig.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

const FracPoint MARKER{0.5, 0.4};

void paint_marker(common::Frame& f) { testkit::circle(f, MARKER, 0.045, testkit::Color(40, 40, 230)); }

struct Seen {
  std::vector<std::string> logs;
  int taps = 0;
  int grabs = 0;
};

struct Case {
  const char* picture;
  std::function<void(IntelRig&)> start;  // the screens
  std::function<void(IntelRig&)> step;   // the step that looks for the picture
  const char* screen;                    // whose captures are counted
};

TEST(IntelPictures, AMissingPictureRunsAsOneThatMatchesNothing) {
  const Case cases[] = {
      // The world map without the entry icon: six tries, then the line that the icon was not recognised.
      {INTEL_BUTTON_PICTURE,
       [](IntelRig& rig) {
         rig.script.screen("home", autopilot::test::map_rows());
         rig.script.start("home");
       },
       [](IntelRig& rig) { EXPECT_FALSE(rig.i()._open_intel()); }, "home"},
      // No frame given: one is captured and searched, and nothing is tapped.
      {INTEL_EXPERT_PICTURE,
       [](IntelRig& rig) {
         rig.script.screen("intel", intel_map());
         rig.script.start("intel");
       },
       [](IntelRig& rig) { EXPECT_EQ(rig.i()._activate_intel_expert(), std::optional<bool>(false)); }, "intel"},
      // A run that leaves the rewards: a marker without the done mark is visited.
      {INTEL_DONE_PICTURE,
       [](IntelRig& rig) {
         rig.i().options.intel_auto_claim = false;
         rig.script.screen("intel", intel_map(), paint_marker);
         rig.script.screen("detail", {{"营救幸存者", 0.5, 0.3}, {"前往查看", 0.5, 0.7}});
         rig.script.on_tap("intel", ChoreRig::near(MARKER, 0.02), "detail");
         rig.script.start("intel");
       },
       [](IntelRig& rig) { rig.i().auto_intel(); }, "intel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    Seen seen[2];
    for (const bool missing : {false, true}) {
      IntelRig rig;
      if (missing) rig.remove_picture(c.picture);
      c.start(rig);
      c.step(rig);
      c.step(rig);
      for (const auto& l : rig.logs) EXPECT_EQ(l.rfind("缺少图片", 0), std::string::npos) << l;
      seen[missing] = {rig.logs, rig.taps_near(MARKER, 0.02), rig.script.grabs_of(c.screen)};
    }
    EXPECT_EQ(seen[1].logs, seen[0].logs);
    EXPECT_EQ(seen[1].taps, seen[0].taps);
    EXPECT_EQ(seen[1].grabs, seen[0].grabs);
    EXPECT_GT(seen[1].grabs, 0) << "the step looked";
  }
}

TEST(IntelPictures, WithoutTheEntryIconPictureEveryCallSaysItsOwnLine) {
  IntelRig rig;
  rig.remove_picture(INTEL_BUTTON_PICTURE);
  rig.script.screen("home", autopilot::test::map_rows());
  rig.script.start("home");
  EXPECT_FALSE(rig.i()._open_intel());
  EXPECT_FALSE(rig.i()._open_intel());
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "未识别到情报入口图标，不使用固定坐标点击"), 2);
  EXPECT_TRUE(rig.ch().clicks().empty());
}

// Without the done mark every marker reads as not done: a run that leaves
// the rewards visits the marker as a new one and reads its detail.
TEST(IntelPictures, WithoutTheDoneMarkARunThatLeavesTheRewardsVisitsTheMarkers) {
  for (const bool auto_claim : {false, true}) {
    SCOPED_TRACE(auto_claim);
    IntelRig rig;
    rig.remove_picture(INTEL_DONE_PICTURE);
    rig.i().options.intel_auto_claim = auto_claim;
    rig.script.screen("intel", intel_map(), paint_marker);
    rig.script.screen("detail", {{"营救幸存者", 0.5, 0.3}, {"前往查看", 0.5, 0.7}});
    rig.script.on_tap("intel", ChoreRig::near(MARKER, 0.02), "detail");
    rig.script.start("intel");
    rig.i().auto_intel();
    EXPECT_GE(rig.taps_near(MARKER, 0.02), 1);
    EXPECT_TRUE(rig.logged_part("情报：营救幸存者")) << "the marker's detail was read";
  }
}

// On a map with no marker the end review runs as always, goes home and
// reports the empty map.
TEST(IntelPictures, WithoutTheDoneMarkAMapWithNoMarkerEndsByItsReview) {
  IntelRig rig;
  rig.remove_picture(INTEL_DONE_PICTURE);
  rig.i().options.intel_auto_claim = false;
  rig.script.screen("intel", intel_map());
  rig.home_by_esc({"intel"});
  rig.script.start("intel");
  const auto r = rig.i().auto_intel();
  EXPECT_EQ(r, (common::TaskResult{true, "情报本轮处理 0 项；连续三次未检测到普通情报（悬赏跳过）"}));
  EXPECT_TRUE(rig.logged("情报：结束复核 3/3，可见标记 0，悬赏 0"));
  EXPECT_EQ(rig.script.current(), "home");
  EXPECT_TRUE(rig.ch().clicks().empty());
}

}  // namespace
}  // namespace scout_chores::test
