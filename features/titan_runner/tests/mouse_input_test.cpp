#include "titan_runner/mouse_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_platform.h"

namespace titan_runner {
namespace {

struct XyCase {
  std::vector<common::Rect> monitors;
  double px, py;
  int nx, ny;
};

TEST(VirtualXy, MapsEdgesAndCentreWithHalfEvenRoundingAndClamping) {
  const std::vector<common::Rect> single{{0, 0, 1920, 1080}};
  const std::vector<common::Rect> left_of_primary{{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
  const std::vector<common::Rect> three_px{{0, 0, 3, 3}};
  const XyCase cases[] = {
      {single, 0, 0, 0, 0},
      {single, 1919, 1079, 65535, 65535},
      {single, 960, 540, 32785, 32798},
      {single, 1920, 1080, 65535, 65535},  // one beyond the edge is clamped
      {single, -1, -1, 0, 0},
      {single, 959.5, 0, 32768, 0},  // fractional pixels pass unrounded
      {left_of_primary, -1920, 0, 0, 0},
      {left_of_primary, 0, 0, 32776, 0},
      {left_of_primary, 1919, 1079, 65535, 65535},
      {left_of_primary, -1921, 0, 0, 0},
      {three_px, 1, 1, 32768, 32768},  // 32767.5 goes to the even neighbour
  };
  for (const auto& c : cases) {
    os_bridge::ScopedSimDesktop desk;
    desk->set_monitors(c.monitors);
    auto v = _virtual_xy(c.px, c.py);
    ASSERT_TRUE(v) << c.px << "," << c.py;
    EXPECT_EQ(*v, (VirtualPoint{c.nx, c.ny})) << c.px << "," << c.py;
  }
}

TEST(VirtualXy, DegenerateDesktopGivesNone) {
  for (common::Rect m : {common::Rect{0, 0, 1, 1080}, common::Rect{0, 0, 1920, 1}, common::Rect{0, 0, 0, 0}}) {
    os_bridge::ScopedSimDesktop desk;
    desk->set_monitors({m});
    EXPECT_FALSE(_virtual_xy(0, 0));
    // The desktop is looked at first: no position is read on one that is none.
    EXPECT_FALSE(_virtual_xy(std::nan(""), 0));
  }
}

TEST(VirtualXy, NonFinitePositionIsAnError) {
  os_bridge::ScopedSimDesktop desk;
  EXPECT_THROW(_virtual_xy(std::nan(""), 0), std::invalid_argument);
  EXPECT_THROW(_virtual_xy(0, std::numeric_limits<double>::infinity()), std::invalid_argument);
}

TEST(SendMouseAbs, SendsOneMouseRecordWithTheFlags) {
  os_bridge::ScopedSimDesktop desk;
  // Read while the call runs: the extra info points at a zero.
  std::vector<std::uint32_t> extras;
  desk->set_input_observer([&](const os_bridge::wt::INPUT& rec, os_bridge::wt::POINT) {
    extras.push_back(rec.ii.mi.dwExtraInfo ? *reinterpret_cast<const std::uint32_t*>(rec.ii.mi.dwExtraInfo) : 1u);
  });
  EXPECT_EQ(MOUSE_MOVE_ABS, 0xC001u);
  ASSERT_TRUE(_send_mouse_abs(MOUSE_MOVE_ABS, 32768, 32768));
  ASSERT_TRUE(_send_mouse_abs(MOUSE_MOVE_ABS | MOUSE_LEFT_UP, 100, 200));
  auto sent = desk->sent_inputs();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(desk->count("SendInput"), 2);
  EXPECT_EQ(sent[0].type, 0u);
  EXPECT_EQ(sent[0].ii.mi.dwFlags, 0xC001u);
  EXPECT_EQ(sent[0].ii.mi.dx, 32768);
  EXPECT_EQ(sent[0].ii.mi.dy, 32768);
  EXPECT_EQ(sent[0].ii.mi.mouseData, 0u);
  EXPECT_EQ(sent[0].ii.mi.time, 0u);
  EXPECT_NE(sent[0].ii.mi.dwExtraInfo, 0u);
  EXPECT_EQ(extras, (std::vector<std::uint32_t>{0u, 0u}));
  EXPECT_EQ(sent[1].ii.mi.dwFlags, 0xC005u);
  EXPECT_EQ(sent[1].ii.mi.dx, 100);
  EXPECT_EQ(sent[1].ii.mi.dy, 200);
}

TEST(SendMouseAbs, MovesTheCursorAndTracksTheButton) {
  os_bridge::ScopedSimDesktop desk;
  desk->set_monitors({{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}});
  auto p = _virtual_xy(-100, 700);
  ASSERT_TRUE(p);
  ASSERT_TRUE(_send_mouse_abs(MOUSE_MOVE_ABS | MOUSE_LEFT_DOWN, *p));
  EXPECT_TRUE(desk->left_button_down());
  os_bridge::wt::POINT at;
  desk->binding().user32->GetCursorPos(&at);
  EXPECT_EQ(at.x, -100);
  EXPECT_EQ(at.y, 700);
  ASSERT_TRUE(_send_mouse_abs(MOUSE_MOVE_ABS | MOUSE_LEFT_UP, *p));
  EXPECT_FALSE(desk->left_button_down());
}

TEST(SendMouseAbs, FalseWhenNothingIsInserted) {
  os_bridge::ScopedSimDesktop desk;
  desk->set_refuse_input(true);
  EXPECT_FALSE(_send_mouse_abs(MOUSE_MOVE_ABS, 1, 1));
  EXPECT_TRUE(desk->sent_inputs().empty());
}

TEST(SendMouseAbs, FalseWithoutTheWindowsBinding) {
  os_bridge::ScopedSimPlatform mac(os_bridge::SimPlatform::macos);
  EXPECT_FALSE(_send_mouse_abs(MOUSE_MOVE_ABS, 1, 1));
}

}  // namespace
}  // namespace titan_runner
