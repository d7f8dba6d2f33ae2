#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autopilot/feature_pages_town.h"
#include "lab_rig.h"
#include "testing/synthetic.h"

namespace borough_chores::test {
namespace {

using M = BoroughChoresMixin;
using autopilot::ACADEMY_TICK_ICON_Y;

TEST(ExploreButtons, OnlyTheWholeWordInsideTheListBand) {
  struct Case {
    std::string text;
    FracPoint at;
    bool button;
  } cases[] = {
      {"领 取", {0.8, 0.6}, true},      {"继续领取", {0.8, 0.7}, false}, {"领取", {0.8, 0.5}, true},
      {"领取", {0.8, 0.97}, true},      {"领取", {0.6, 0.7}, true},      {"领取", {0.8, 0.49}, false},
      {"领取", {0.8, 0.98}, false},     {"领取", {0.59, 0.7}, false},    {"领取奖励", {0.8, 0.7}, false},
      {"\u3000领取", {0.8, 0.7}, true},
  };
  for (const auto& c : cases) {
    const auto found = M::_explore_claim_buttons(autopilot::_as_rows(OcrLines{{c.text, c.at.x, c.at.y}}));
    EXPECT_EQ(found.size(), c.button ? 1u : 0u) << c.text << " " << c.at.x << "," << c.at.y;
  }
  // By x first: the lower button further left goes first.
  const auto order = M::_explore_claim_buttons(
      autopilot::_as_rows(OcrLines{{"领取", 0.82, 0.7}, {"领取", 0.81, 0.9}, {"领取", 0.81, 0.6}}));
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], (FracPoint{0.81, 0.6}));
  EXPECT_EQ(order[1], (FracPoint{0.81, 0.9}));
  EXPECT_EQ(order[2], (FracPoint{0.82, 0.7}));
}

// The tick row in a colour of its own, with a green check over each claimed tick.
testkit::Painter ticks(std::vector<double> checked) {
  return [checked](common::Frame& f) {
    testkit::fill(f, {0.0, 0.34, 1.0, 0.5}, testkit::Color(60, 60, 60));
    for (double x : checked) testkit::circle(f, {x, ACADEMY_TICK_ICON_Y}, 0.03, testkit::Color(0, 200, 0));
  };
}

const OcrLines TITLE = {{"火晶深度探秘", 0.5, 0.05}};

OcrLines with_button(FracPoint at) {
  OcrLines l = TITLE;
  l.push_back({"领取", at.x, at.y});
  return l;
}

int swipes(LabRig& rig, bool upward) {
  int n = 0;
  for (const auto& e : rig.ch().events()) {
    if (e.kind == testkit::InputEvent::Kind::Swipe && (e.to.y < e.point.y) == upward) ++n;
    if (e.kind == testkit::InputEvent::Kind::SwipePath && e.path.size() > 1 &&
        (e.path.back().y < e.path.front().y) == upward)
      ++n;
  }
  return n;
}

TEST(DeepExplore, NoButtonsOneSwipeThenTheTicksNotYetChecked) {
  LabRig rig("page");
  // Progress 6: ticks 2, 4 and 6 reached; 4 is claimed already.
  rig.page("page", TITLE, "6", ticks({0.5}));
  rig.script.start("page");
  const auto r = rig.b->_claim_deep_explore();
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.claimed, 2);
  EXPECT_EQ(swipes(rig, true), 1);
  EXPECT_EQ(swipes(rig, false), 1);
  EXPECT_EQ(rig.taps_near({0.3, ACADEMY_TICK_ICON_Y}), 1);
  EXPECT_EQ(rig.taps_near({0.5, ACADEMY_TICK_ICON_Y}), 0);
  EXPECT_EQ(rig.taps_near({0.69, ACADEMY_TICK_ICON_Y}), 1);
  EXPECT_EQ(rig.taps_near({0.89, ACADEMY_TICK_ICON_Y}), 0);
  EXPECT_TRUE(rig.logged("战争学院：探秘进度 6，待领进度奖励 2 个"));
}

TEST(DeepExplore, AButtonOnEveryPassIsClaimedEightTimes) {
  LabRig rig("page");
  rig.page("page", with_button({0.8, 0.6}), "", ticks({0.3, 0.5, 0.69, 0.89}));
  rig.script.start("page");
  const auto r = rig.b->_claim_deep_explore();
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.claimed, 8);
  EXPECT_EQ(rig.taps_near({0.8, 0.6}), 8);
  EXPECT_EQ(rig.taps_near({0.5, 0.035}), 8);
  EXPECT_EQ(swipes(rig, true), 0);
  EXPECT_EQ(swipes(rig, false), 1);
}

TEST(DeepExplore, ButtonsThenTicksAddUp) {
  LabRig rig("b3");
  for (int i = 3; i > 0; --i) {
    const std::string name = "b" + std::to_string(i);
    rig.page(name, with_button({0.8, 0.6}), "4", ticks({}));
    rig.script.on_tap(name, ChoreRig::near({0.8, 0.6}), i > 1 ? "b" + std::to_string(i - 1) : "none");
  }
  rig.page("none", TITLE, "4", ticks({}));
  rig.script.start("b3");
  const auto r = rig.b->_claim_deep_explore();
  EXPECT_EQ(r.claimed, 5);
  EXPECT_FALSE(r.stopped);
  EXPECT_TRUE(rig.logged("战争学院：探秘进度 4，待领进度奖励 2 个"));
}

TEST(DeepExplore, AStopEndsTheClaimsWithoutAnAnswer) {
  {
    // No picture on the first pass: nothing tapped.
    LabRig rig("page");
    testkit::Screen dark;
    dark.name = "page";
    dark.no_frame = true;
    rig.script.screen(dark);
    rig.script.start("page");
    const auto r = rig.b->_claim_deep_explore();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.claimed, 0);
    EXPECT_TRUE(rig.ch().clicks().empty());
  }
  {
    // Stopped while the list scrolls back: two claims made, no tick claimed.
    LabRig rig("b2");
    rig.page("b2", with_button({0.8, 0.6}), "8", ticks({}));
    rig.page("b1", with_button({0.8, 0.7}), "8", ticks({}));
    rig.page("none", TITLE, "8", ticks({}));
    rig.page("top", TITLE, "8", ticks({}));
    rig.script.on_tap("b2", ChoreRig::near({0.8, 0.6}), "b1");
    rig.script.on_tap("b1", ChoreRig::near({0.8, 0.7}), "none");
    rig.script.on_swipe("none", "top", false);
    rig.stop_on("top");
    rig.script.start("b2");
    const auto r = rig.b->_claim_deep_explore();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.claimed, 2);
    EXPECT_EQ(rig.taps_near({0.3, ACADEMY_TICK_ICON_Y}), 0);
  }
  {
    // Stopped in the settle after a tap: the tap's claim is not counted.
    LabRig rig("b1");
    rig.page("b1", with_button({0.8, 0.6}), "", ticks({}));
    rig.page("none", TITLE, "", ticks({}));
    rig.script.on_tap("b1", ChoreRig::near({0.8, 0.6}), "none");
    rig.stop_on("none");
    rig.script.start("b1");
    const auto r = rig.b->_claim_deep_explore();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.claimed, 0);
  }
}

}  // namespace
}  // namespace borough_chores::test
