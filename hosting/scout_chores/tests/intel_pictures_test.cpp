// The intel pictures absent from the assets folder, as the Windows package
// leaves it: each is named once in the run log, and a step that needs one
// stops instead of reading what it could not look for.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "intel_rig.h"
#include "testing/synthetic.h"

namespace scout_chores::test {
namespace {

const FracPoint MARKER{0.5, 0.4};

void paint_marker(common::Frame& f) { testkit::circle(f, MARKER, 0.045, testkit::Color(40, 40, 230)); }

struct Case {
  const char* picture;
  std::string line;
  std::function<void(IntelRig&)> start;  // the screens
  std::function<void(IntelRig&)> step;   // run twice: the line comes once a run
  std::function<void(IntelRig&)> check;  // what the step must not have done
};

TEST(IntelPictures, EachMissingOneIsNamedOnceAndItsStepDoesNotGuess) {
  const Case cases[] = {
      {INTEL_DONE_PICTURE, "缺少图片 intel_done.png，情报完成标记无法识别",
       [](IntelRig& rig) {
         // A run that leaves the rewards: a finished intel must not read as a new one.
         rig.i().options.intel_auto_claim = false;
         rig.script.screen("intel", intel_map(), paint_marker);
         rig.script.screen("detail", {{"营救幸存者", 0.5, 0.3}, {"前往查看", 0.5, 0.7}});
         rig.script.on_tap("intel", ChoreRig::near(MARKER, 0.02), "detail");
         rig.script.start("intel");
       },
       [](IntelRig& rig) {
         const auto r = rig.i().auto_intel();
         EXPECT_FALSE(r.ok);
         EXPECT_EQ(r.message, "情报：缺少完成标记图片，未点击情报标记，稍后重试");
         EXPECT_EQ(r.tally.claimed, 0);
       },
       // No marker is read as not done and tapped.
       [](IntelRig& rig) { EXPECT_EQ(rig.taps_near(MARKER, 0.02), 0); }},
      {INTEL_BUTTON_PICTURE, "缺少图片 intel_button.png，情报入口图标无法识别",
       [](IntelRig& rig) {
         rig.script.screen("home", autopilot::test::map_rows());
         rig.script.start("home");
       },
       [](IntelRig& rig) { EXPECT_FALSE(rig.i()._open_intel()); },
       [](IntelRig& rig) {
         EXPECT_TRUE(rig.ch().clicks().empty());
         // The picture's line says it all; the icon was never looked for.
         EXPECT_FALSE(rig.logged_part("未识别到情报入口图标"));
       }},
      {INTEL_EXPERT_PICTURE, "缺少图片 intel_expert.png，情报专家图标无法识别",
       [](IntelRig& rig) {
         rig.script.screen("intel", intel_map());
         rig.script.start("intel");
       },
       // The run goes on without the expert.
       [](IntelRig& rig) { EXPECT_EQ(rig.i()._activate_intel_expert(), std::optional<bool>(false)); },
       [](IntelRig& rig) { EXPECT_TRUE(rig.ch().clicks().empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    IntelRig rig;
    rig.remove_picture(c.picture);
    c.start(rig);
    c.step(rig);
    c.step(rig);
    c.check(rig);
    EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), c.line), 1);
    for (const auto& l : rig.logs) {
      if (l.rfind("缺少图片", 0) == 0) {
        EXPECT_EQ(l, c.line) << "only the removed picture is missing";
      }
    }
  }
}

// Without the done mark, a run that claims rewards visits every marker as
// it would anyway (a done one only comes first): the markers are worked and
// the picture is named once.
TEST(IntelPictures, WithoutTheDoneMarkARunThatClaimsStillWorksTheMarkers) {
  IntelRig rig;
  rig.remove_picture(INTEL_DONE_PICTURE);
  rig.i().options.intel_auto_claim = true;
  rig.script.screen("intel", intel_map(), paint_marker);
  rig.script.screen("detail", {{"营救幸存者", 0.5, 0.3}, {"前往查看", 0.5, 0.7}});
  rig.script.on_tap("intel", ChoreRig::near(MARKER, 0.02), "detail");
  rig.script.start("intel");
  const auto r = rig.i().auto_intel();
  EXPECT_NE(r.message, "情报：缺少完成标记图片，未点击情报标记，稍后重试");
  EXPECT_GE(rig.taps_near(MARKER, 0.02), 1);
  EXPECT_TRUE(rig.logged_part("情报：营救幸存者")) << "the marker's detail was read";
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "缺少图片 intel_done.png，情报完成标记无法识别"), 1);
}

// Without the done mark a run that leaves the rewards stops only at a marker
// it would tap: on a map with no marker nothing could be a finished intel,
// so the end review runs as always, goes home and reports the empty map.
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
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "缺少图片 intel_done.png，情报完成标记无法识别"), 1);
}

}  // namespace
}  // namespace scout_chores::test
