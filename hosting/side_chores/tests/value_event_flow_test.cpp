#include <gtest/gtest.h>

#include "side_chores/steps.h"
#include "side_rig.h"

namespace side_chores::test {
namespace {

struct TabFlow {
  SideRig rig;
  TabFlow() {
    rig.home_by_esc({"page", "page2", "bull"});
    rig.script.screen("home", home_with_entry());
    rig.script.screen("page", event_page_rows("银行", {"银行", "冰雪礼包"}));
    rig.script.screen("bull", event_page_rows("正中靶心", {"银行", "正中靶心"}));
    rig.script.on_tap("home", VALUE_EVENT_TAP, "page");
    rig.script.start("home");
  }
};

TEST(OpenValueEvent, PageAlreadyOnTheEventNeedsNoTab) {
  TabFlow f;
  EXPECT_EQ(open_value_event(*f.rig.s, "银行"), "ready");
  EXPECT_EQ(f.rig.ch().clicks().size(), 1u);
  EXPECT_TRUE(swipes(f.rig).empty());
}

TEST(OpenValueEvent, TabFoundAfterAForwardDragIsTappedOnTheBar) {
  TabFlow f;
  f.rig.script.screen("page2", event_page_rows("银行", {"冰雪礼包", "正中靶心"}));
  f.rig.script.on_swipe("page", "page2");
  f.rig.script.on_tap("page2", {0.3, 0.1, 0.4, 0.12}, "bull");
  EXPECT_EQ(open_value_event(*f.rig.s, "正中靶心"), "ready");
  const auto s = swipes(f.rig);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].point, (FracPoint{0.9, 0.108}));
  EXPECT_EQ(s[0].to, (FracPoint{0.24, 0.108}));
  EXPECT_EQ(s[0].steps, 18);
  const auto tap = f.rig.ch().clicks().back();
  EXPECT_NEAR(tap.y, 0.109, 0.004);
}

TEST(OpenValueEvent, StillBarGetsOneInnerRetryThenFourReverseDragsThenAbsent) {
  TabFlow f;
  EXPECT_EQ(open_value_event(*f.rig.s, "正中靶心"), "absent");
  const auto s = swipes(f.rig);
  // forward, inner retry, then four reverse drags.
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].point.x, 0.9);
  EXPECT_EQ(s[1].point.x, 0.78);
  EXPECT_EQ(s[1].steps, 22);
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(s[i].point.x, 0.22);
  EXPECT_TRUE(f.rig.logged("超值活动：顶栏未找到「正中靶心」页签"));
  EXPECT_TRUE(f.rig.s->result._error_snapshot);
}

TEST(OpenValueEvent, WithoutTheEntryOnTheMapTheTownIsShownAndScannedAgain) {
  TabFlow f;
  f.rig.script.screen("map", autopilot::test::map_rows());
  f.rig.script.on_tap("map", ChoreRig::near({0.9, 0.95}, 0.03), "home");
  f.rig.script.start("map");
  EXPECT_EQ(open_value_event(*f.rig.s, "银行"), "ready");
  EXPECT_EQ(f.rig.taps_near({0.93, 0.174}), 1);
  EXPECT_FALSE(f.rig.logged("超值活动：主界面未找到「超值活动」入口（目标：银行）"));
}

TEST(OpenValueEvent, FirstSceneOfTheRunIsKept) {
  TabFlow f;
  f.rig.s->_last_frame = testkit::blank(10, 10);
  f.rig.s->_capture_error_snapshot(OcrLines{{"先前", 0.5, 0.5}});
  f.rig.script.screen("home", home_with_entry(false));
  EXPECT_EQ(open_value_event(*f.rig.s, "银行"), "absent");
  EXPECT_EQ(f.rig.s->result._error_snapshot->lines, (OcrLines{{"先前", 0.5, 0.5}}));
}

TEST(OpenValueEvent, EntryTapIsLiftedAboveItsLabel) {
  TabFlow f;
  open_value_event(*f.rig.s, "银行");
  const auto tap = f.rig.ch().clicks().front();
  EXPECT_NEAR(tap.x, 0.93, 0.004);
  EXPECT_NEAR(tap.y, 0.174, 0.004);
}

}  // namespace
}  // namespace side_chores::test
