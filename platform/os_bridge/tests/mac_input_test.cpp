#include <gtest/gtest.h>

#include "os_bridge/mac_input.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_clock.h"

using namespace os_bridge;

namespace {

class MacInput : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  SimEventSystem& ev = mac->events();

  // (type, x, y, seconds since the first event)
  std::vector<std::tuple<CGEventType, double, double, double>> trace() {
    std::vector<std::tuple<CGEventType, double, double, double>> out;
    auto posted = ev.posted();
    for (const auto& p : posted) out.emplace_back(p.type, p.point.x, p.point.y, p.at - posted.front().at);
    return out;
  }
};

constexpr auto MOVE = kCGEventMouseMoved;
constexpr auto DOWN = kCGEventLeftMouseDown;
constexpr auto UP = kCGEventLeftMouseUp;
constexpr auto DRAG = kCGEventLeftMouseDragged;

void expect_trace(const std::vector<std::tuple<CGEventType, double, double, double>>& got,
                  const std::vector<std::tuple<CGEventType, double, double, double>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::get<0>(got[i]), std::get<0>(want[i])) << i;
    EXPECT_DOUBLE_EQ(std::get<1>(got[i]), std::get<1>(want[i])) << i;
    EXPECT_DOUBLE_EQ(std::get<2>(got[i]), std::get<2>(want[i])) << i;
    EXPECT_NEAR(std::get<3>(got[i]), std::get<3>(want[i]), 1e-9) << i;
  }
}

}  // namespace

TEST_F(MacInput, CursorPositionRoundsHalvesToEven) {
  ev.set_cursor(100.5, 101.5);
  EXPECT_EQ(get_cursor_pos(), std::make_pair(100, 102));
  ev.set_event_create_null(true);
  EXPECT_EQ(get_cursor_pos(), std::nullopt);
  ev.set_event_create_null(false);
  ev.fail_call("CGEventGetLocation");
  EXPECT_EQ(get_cursor_pos(), std::nullopt);
  mac->set_quartz_available(false);
  EXPECT_EQ(get_cursor_pos(), std::nullopt);
}

TEST_F(MacInput, ClickMovesPressesReleasesAndPutsThePointerBack) {
  ev.set_cursor(10.25, 20.75);
  EXPECT_TRUE(click_hardware_mac(500, 300));
  expect_trace(trace(),
               {{MOVE, 500, 300, 0}, {DOWN, 500, 300, 0.035}, {UP, 500, 300, 0.09}, {MOVE, 10.25, 20.75, 0.1}});

  ev.clear_posted();
  EXPECT_TRUE(click_hardware_mac(1, 2, 0, 0));
  expect_trace(trace(), {{MOVE, 1, 2, 0}, {DOWN, 1, 2, 0}, {UP, 1, 2, 0}, {MOVE, 10.25, 20.75, 0.01}});

  // Without a readable pointer it still clicks, without the move back.
  ev.clear_posted();
  ev.set_event_create_null(true);
  EXPECT_TRUE(click_hardware_mac(5, 6));
  EXPECT_EQ(trace().size(), 3u);

  ev.clear_posted();
  ev.fail_call("CGEventPost", 2);
  EXPECT_FALSE(click_hardware_mac(5, 6));
  EXPECT_EQ(trace().size(), 1u);
}

TEST_F(MacInput, ClickAtThePointerUsesTheRoundedPosition) {
  ev.set_cursor(100.5, 7.5);
  EXPECT_TRUE(click_current_pos_mac());
  expect_trace(trace(), {{DOWN, 100, 8, 0}, {UP, 100, 8, 0.035}});
  ev.set_event_create_null(true);
  EXPECT_FALSE(click_current_pos_mac());
}

TEST_F(MacInput, DragPressesAtTheFirstPointAndReleasesAtTheLast) {
  EXPECT_FALSE(drag_path_mac({}));
  EXPECT_FALSE(drag_path_mac({{1, 1}}));
  EXPECT_TRUE(ev.posted().empty());

  double t0 = common::monotonic();
  EXPECT_TRUE(drag_path_mac({{10, 10}, {200, 50}}));
  expect_trace(trace(), {{MOVE, 10, 10, 0}, {DOWN, 10, 10, 0.06}, {DRAG, 200, 50, 0.06}, {UP, 200, 50, 0.86}});
  EXPECT_NEAR(common::monotonic() - t0, 0.91, 1e-9);

  // Back at the start: no end hold.
  ev.clear_posted();
  EXPECT_TRUE(drag_path_mac({{10, 10}, {50, 50}, {10, 10}}));
  expect_trace(
      trace(),
      {{MOVE, 10, 10, 0}, {DOWN, 10, 10, 0.06}, {DRAG, 50, 50, 0.06}, {DRAG, 10, 10, 0.335}, {UP, 10, 10, 0.61}});
}

TEST_F(MacInput, LongDragsPauseTheMinimumStep) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i <= 500; ++i) pts.emplace_back(i, 0);
  EXPECT_TRUE(drag_path_mac(pts, 0.55, 0));
  auto t = trace();
  ASSERT_EQ(t.size(), 503u);
  EXPECT_NEAR(std::get<3>(t[3]) - std::get<3>(t[2]), 0.004, 1e-9);
  EXPECT_NEAR(std::get<3>(t.back()) - std::get<3>(t[2]), 500 * 0.004, 1e-9);
}

TEST_F(MacInput, AFailedDragStillReleasesTheButtonAtTheLastPostedPoint) {
  // Posts: move, down, drag p1, drag p2 (fails).
  ev.fail_call("CGEventPost", 4);
  EXPECT_FALSE(drag_path_mac({{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
  auto t = trace();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(std::get<0>(t.back()), UP);
  EXPECT_DOUBLE_EQ(std::get<1>(t.back()), 10);
}

TEST_F(MacInput, KeyPressesByName) {
  struct Case {
    std::optional<std::string> name;
    int code;  // -1: refused
  };
  const Case cases[] = {{" Enter ", 36}, {"return", 36}, {"F5", 96}, {"a", 0},          {"\\", 42},
                        {" ", -1},       {"kp_1", -1},   {"", -1},   {std::nullopt, -1}};
  for (const auto& c : cases) {
    ev.clear_posted();
    EXPECT_EQ(press_key_mac(c.name), c.code >= 0) << c.name.value_or("<none>");
    auto posted = ev.posted();
    if (c.code < 0) {
      EXPECT_TRUE(posted.empty());
      continue;
    }
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].code, c.code);
    EXPECT_TRUE(posted[0].down);
    EXPECT_FALSE(posted[1].down);
    EXPECT_NEAR(posted[1].at - posted[0].at, 0.05, 1e-9);
  }
  // Both events are made before either is posted.
  ev.clear_posted();
  ev.fail_call("CGEventCreateKeyboardEvent", 2);
  EXPECT_FALSE(press_key_mac("a"));
  EXPECT_TRUE(ev.posted().empty());
}

TEST(MacInputElsewhere, WindowsInjectsNothingAndReadsTheWindowsPointer) {
  testkit::ScopedFakeClock clock;
  ScopedSimDesktop desk;
  desk->set_cursor_pos(640, 360);
  EXPECT_EQ(get_cursor_pos(), std::make_pair(640, 360));
  EXPECT_FALSE(click_hardware_mac(1, 1));
  EXPECT_FALSE(click_current_pos_mac());
  EXPECT_FALSE(drag_path_mac({{0, 0}, {1, 1}}));
  EXPECT_FALSE(press_key_mac("a"));
  EXPECT_EQ(clock->slept(), 0.0);
  ScopedSimPlatform other(SimPlatform::other);
  EXPECT_EQ(get_cursor_pos(), std::nullopt);
}
