#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/clock.h"
#include "fixtures.h"
#include "testing/synthetic.h"
#include "titan_runner/cursor_channel.h"
#include "titan_runner/mouse_input.h"
#include "titan_runner/runner_constants.h"

namespace titan_runner {
namespace {

using os_bridge::ForegroundPolicy;

struct Click {
  int x, y;
  bool operator==(const Click&) const = default;
};

class CursorInput : public ::testing::Test {
 protected:
  titan_test::Desk d;
  std::vector<Click> clicks;
  std::vector<std::string> keys;
  bool click_result = true;
  std::optional<common::Rect> rect{common::Rect{100, 200, 960, 540}};
  common::Hwnd h = d.emulator({100, 200, 960, 540});

  std::unique_ptr<CursorChannel> make() {
    return std::make_unique<CursorChannel>(
        h, d.log(),
        [this](int x, int y) {
          clicks.push_back({x, y});
          return click_result;
        },
        [this](const std::string& k) { keys.push_back(k); }, [this](common::Hwnd) { return rect; });
  }
  std::vector<os_bridge::wt::INPUT> sent() { return d.desk->sent_inputs(); }
  VirtualPoint at(double fx, double fy) {
    return *_virtual_xy(rect->left + fx * rect->width, rect->top + fy * rect->height);
  }
  static VirtualPoint point_of(const os_bridge::wt::INPUT& in) { return {in.ii.mi.dx, in.ii.mi.dy}; }
};

TEST_F(CursorInput, ClickPointsRoundHalfToEven) {
  struct Case {
    common::Rect r;
    common::FracPoint p;
    Click want;
  };
  const Case cases[] = {
      {{0, 0, 5, 5}, {0.5, 0.5}, {2, 2}},
      {{0, 0, 7, 7}, {0.5, 0.5}, {4, 4}},
      {{100, 200, 960, 540}, {1.0, 1.0}, {1060, 740}},
      {{100, 200, 960, 540}, {0.0, 0.0}, {100, 200}},
      {{100, 200, 540, 960}, {0.25, 0.75}, {235, 920}},    // portrait
      {{-1900, 10, 1281, 721}, {0.5, 0.5}, {-1260, 370}},  // 640.5 and 360.5 both go even
  };
  for (const auto& c : cases) {
    rect = c.r;
    clicks.clear();
    EXPECT_TRUE(make()->click(c.p));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], c.want) << c.r.left << "," << c.r.width;
  }
}

TEST_F(CursorInput, ClickKeepsTheFrameSeenBeforeItAndReportsDelivery) {
  common::Frame picture = testkit::blank(960, 540, {10, 20, 30});
  testkit::circle(picture, {0.3, 0.6}, 0.05, {0, 0, 255});
  d.screen->set_window_picture(h, picture);
  d.clock->advance(5.0);
  auto ch = make();
  EXPECT_TRUE(ch->click({0.3, 0.6}));
  ASSERT_TRUE(ch->before_input());
  EXPECT_EQ(cv::norm(*ch->before_input(), picture, cv::NORM_INF), 0);
  EXPECT_GT(ch->last_input(), 1000.0);

  click_result = false;
  EXPECT_FALSE(ch->click({0.3, 0.6}));
  EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(CursorInput, GivenUpInputStillMarksTheAttempt) {
  d.desk->set_foreground(d.desk->add_window("记事本", {0, 0, 1200, 800}));
  d.desk->set_foreground_policy(ForegroundPolicy::refuse);
  auto ch = make();
  double before = common::monotonic();
  EXPECT_FALSE(ch->click({0.5, 0.5}));
  EXPECT_GE(ch->last_input(), before);
  EXPECT_FALSE(ch->before_input());
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(ch->swipe({0.5, 0.8}, {0.5, 0.2}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(CursorInput, NoRectangleStopsTapsAndDragsButNotKeys) {
  rect.reset();
  auto ch = make();
  EXPECT_FALSE(ch->click({0.5, 0.5}));
  EXPECT_FALSE(ch->swipe({0.5, 0.8}, {0.5, 0.2}));
  EXPECT_TRUE(ch->key("esc"));
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(keys, std::vector<std::string>{"esc"});
}

TEST_F(CursorInput, KeyPressesEvenWhenTheSnapshotFails) {
  auto ch = std::make_unique<CursorChannel>(
      h, d.log(), [](int, int) { return true; }, [this](const std::string& k) { keys.push_back(k); },
      [](common::Hwnd) -> std::optional<common::Rect> { throw std::runtime_error("bad rect"); });
  EXPECT_TRUE(ch->key("enter"));
  EXPECT_FALSE(ch->before_input());
  EXPECT_EQ(keys, std::vector<std::string>{"enter"});
  EXPECT_THROW(ch->click({0.5, 0.5}), std::runtime_error);
}

TEST_F(CursorInput, ErrorsOfTheHandedInFunctionsReachTheCallerAndFreeTheLock) {
  auto ch = std::make_unique<CursorChannel>(
      h, d.log(), [](int, int) -> bool { throw std::runtime_error("click"); },
      [](const std::string&) { throw std::runtime_error("key"); }, [this](common::Hwnd) { return rect; });
  EXPECT_THROW(ch->click({0.5, 0.5}), std::runtime_error);
  EXPECT_THROW(ch->key("esc"), std::runtime_error);
  EXPECT_THROW(ch->click({std::nan(""), 0.5}), std::invalid_argument);
  EXPECT_THROW(ch->swipe_path({{0.1, 0.1}, {std::numeric_limits<double>::infinity(), 0.1}}), std::invalid_argument);
  EXPECT_TRUE(std::async(std::launch::async, [] {
                if (!INPUT_LOCK.try_lock()) return false;
                INPUT_LOCK.unlock();
                return true;
              }).get());
}

TEST_F(CursorInput, StraightSwipeDragsThroughEveryStepAndReleasesAtTheEnd) {
  d.desk->set_foreground(h);
  auto ch = make();
  double slept = d.clock->slept();
  std::vector<double> sent_at;
  d.desk->set_input_observer(
      [&](const os_bridge::wt::INPUT&, os_bridge::wt::POINT) { sent_at.push_back(common::monotonic()); });
  EXPECT_TRUE(ch->swipe({0.5, 0.8}, {0.5, 0.2}, 0.6));
  const double returned_at = common::monotonic();
  d.desk->set_input_observer(nullptr);
  auto s = sent();
  ASSERT_EQ(s.size(), 15u);  // first move, press, 12 moves, release
  ASSERT_EQ(sent_at.size(), 15u);
  // 0.09 s to the press, 0.6 / 12 s a step, 0.25 s held at the end, 0.06 s after the release.
  EXPECT_NEAR(sent_at[1] - sent_at[0], 0.09, 1e-9);
  EXPECT_NEAR(sent_at[2] - sent_at[1], 0.0, 1e-9);
  for (int i = 3; i < 14; ++i) EXPECT_NEAR(sent_at[i] - sent_at[i - 1], 0.05, 1e-9) << i;
  EXPECT_NEAR(sent_at[14] - sent_at[13], 0.05 + 0.25, 1e-9);
  EXPECT_NEAR(returned_at - sent_at[14], 0.06, 1e-9);
  EXPECT_EQ(s[0].ii.mi.dwFlags, MOUSE_MOVE_ABS);
  EXPECT_EQ(point_of(s[0]), at(0.5, 0.8));
  EXPECT_EQ(s[1].ii.mi.dwFlags, MOUSE_MOVE_ABS | MOUSE_LEFT_DOWN);
  EXPECT_EQ(point_of(s[1]), at(0.5, 0.8));
  for (int i = 2; i < 14; ++i) {
    EXPECT_EQ(s[i].ii.mi.dwFlags, MOUSE_MOVE_ABS);
    EXPECT_EQ(point_of(s[i]), at(0.5, 0.8 + (0.2 - 0.8) * (i - 1) / 12.0));
  }
  EXPECT_EQ(s[14].ii.mi.dwFlags, MOUSE_MOVE_ABS | MOUSE_LEFT_UP);
  EXPECT_EQ(point_of(s[14]), at(0.5, 0.2));
  EXPECT_FALSE(d.desk->left_button_down());
  EXPECT_NEAR(d.clock->slept() - slept, 0.09 + 0.6 + 0.25 + 0.06, 1e-9);
}

// A drag needs at least one step: none is an error for the caller, and
// nothing is sent.
TEST_F(CursorInput, ZeroStepsIsAnErrorAndSendsNothing) {
  auto ch = make();
  EXPECT_THROW(ch->swipe({0.2, 0.5}, {0.8, 0.5}, 0.3, 0), std::invalid_argument);
  EXPECT_TRUE(sent().empty());
}

TEST_F(CursorInput, ClosedPathEndsWithoutTheHold) {
  d.desk->set_foreground(h);
  auto ch = make();
  double slept = d.clock->slept();
  EXPECT_TRUE(ch->swipe_path({{0.5, 0.5}, {0.6, 0.6}, {0.5, 0.5}}, 0.4));
  EXPECT_EQ(sent().size(), 5u);
  EXPECT_NEAR(d.clock->slept() - slept, 0.09 + 0.4 + 0.06, 1e-9);
}

TEST_F(CursorInput, TooShortPathSendsNothingButRefreshesTheSnapshot) {
  d.screen->set_window_picture(h, testkit::blank(960, 540, {5, 5, 5}));
  auto ch = make();
  EXPECT_FALSE(ch->swipe_path({{0.5, 0.5}}));
  EXPECT_FALSE(ch->swipe_path({}));
  EXPECT_FALSE(ch->swipe({0.1, 0.1}, {0.9, 0.9}, 0.5, -3));
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(ch->before_input());
}

TEST_F(CursorInput, DegenerateDesktopSendsNothing) {
  d.desk->set_monitors({{0, 0, 1, 1}});
  EXPECT_FALSE(make()->swipe({0.5, 0.8}, {0.5, 0.2}));
  // Every point maps to none there, one that is not a number too.
  EXPECT_FALSE(make()->swipe_path({{0.1, 0.1}, {std::nan(""), 0.1}}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(CursorInput, RefusedFirstMoveNeverPressesTheButton) {
  d.desk->set_foreground(h);
  d.desk->set_refuse_input(true);
  EXPECT_FALSE(make()->swipe({0.5, 0.8}, {0.5, 0.2}));
  EXPECT_EQ(d.desk->count("SendInput"), 1);
  EXPECT_FALSE(d.desk->left_button_down());
}

TEST_F(CursorInput, ErrorMidDragReleasesAtTheLastPointReached) {
  d.desk->set_foreground(h);
  auto ch = make();
  d.clock->fail_on_sleep(3);  // the wait after the second point: the third move never happens
  EXPECT_FALSE(ch->swipe_path({{0.1, 0.5}, {0.2, 0.5}, {0.3, 0.5}, {0.4, 0.5}}, 0.3));
  auto s = sent();
  ASSERT_EQ(s.size(), 5u);  // move, press, two moves, release
  EXPECT_EQ(s[4].ii.mi.dwFlags, MOUSE_MOVE_ABS | MOUSE_LEFT_UP);
  EXPECT_EQ(point_of(s[4]), at(0.3, 0.5));
  EXPECT_FALSE(d.desk->left_button_down());
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0], "滑动失败: clock broke");
}

TEST_F(CursorInput, AnErrorOfTheReleaseIsTheOneReported) {
  d.desk->set_foreground(h);
  auto ch = make();
  int moves = 0;
  d.desk->set_input_observer([&](const os_bridge::wt::INPUT& in, os_bridge::wt::POINT) {
    if (in.ii.mi.dwFlags == MOUSE_MOVE_ABS && ++moves == 3) throw std::runtime_error("move broke");
    if (in.ii.mi.dwFlags == (MOUSE_MOVE_ABS | MOUSE_LEFT_UP)) throw std::runtime_error("release broke");
  });
  EXPECT_FALSE(ch->swipe_path({{0.1, 0.5}, {0.2, 0.5}, {0.3, 0.5}, {0.4, 0.5}}, 0.3));
  d.desk->set_input_observer(nullptr);
  auto s = sent();
  ASSERT_EQ(s.size(), 5u);  // move, press, two moves (the second raised), release
  EXPECT_EQ(s[4].ii.mi.dwFlags, MOUSE_MOVE_ABS | MOUSE_LEFT_UP);
  EXPECT_EQ(point_of(s[4]), at(0.2, 0.5));
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0], "滑动失败: release broke");
}

TEST_F(CursorInput, ErrorDuringTheEndHoldStillReleases) {
  d.desk->set_foreground(h);
  auto ch = make();
  d.clock->fail_on_sleep(4);  // press pause, two step waits, then the end hold
  EXPECT_FALSE(ch->swipe_path({{0.1, 0.5}, {0.2, 0.5}, {0.3, 0.5}}, 0.3));
  EXPECT_FALSE(d.desk->left_button_down());
  EXPECT_EQ(point_of(sent().back()), at(0.3, 0.5));
}

TEST_F(CursorInput, WholeGestureHoldsTheInputLock) {
  auto ch = make();
  int probes = 0, blocked = 0;
  d.clock->on_advance([&](double) {
    ++probes;
    bool free = std::async(std::launch::async, [] {
                  if (!INPUT_LOCK.try_lock()) return false;
                  INPUT_LOCK.unlock();
                  return true;
                }).get();
    if (!free) ++blocked;
  });
  EXPECT_TRUE(ch->swipe({0.5, 0.8}, {0.5, 0.2}, 0.5, 3));
  EXPECT_GT(probes, 0);
  EXPECT_EQ(blocked, probes);  // every sleep of the drag ran under the lock
}

TEST_F(CursorInput, LockIsReentrantForCallersThatHoldIt) {
  auto ch = make();
  std::lock_guard<std::recursive_mutex> held(INPUT_LOCK);
  EXPECT_TRUE(ch->click({0.5, 0.5}));
  EXPECT_TRUE(ch->swipe({0.5, 0.8}, {0.5, 0.2}, 0.2, 2));
}

}  // namespace
}  // namespace titan_runner
