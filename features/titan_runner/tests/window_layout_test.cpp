#include "titan_runner/window_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "os_bridge/sim_desktop.h"
#include "testing/fake_clock.h"

namespace titan_runner {
namespace {

using common::Rect;

TEST(Overlap, SharedInteriorOnly) {
  struct Case {
    Rect a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, {100, 0, 100, 100}, false},                                                 // touching edge
      {{0, 0, 100, 100}, {0, 100, 100, 100}, false}, {{0, 0, 100, 100}, {100, 100, 50, 50}, false},  // touching corner
      {{0, 0, 100, 100}, {99, 0, 100, 100}, true},                                                // one pixel of width
      {{0, 0, 100, 100}, {0, 99, 100, 100}, true},   {{0, 0, 100, 100}, {20, 20, 10, 10}, true},  // inside
      {{0, 0, 100, 100}, {300, 300, 10, 10}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_overlap(c.a, c.b), c.overlap);
    EXPECT_EQ(_overlap(c.b, c.a), c.overlap);
  }
}

class WindowLayout : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  os_bridge::ScopedSimDesktop desk;
  void SetUp() override { desk->set_work_area({0, 0, 1920, 1040}); }
  common::Hwnd win(Rect r) { return desk->add_window("MuMu", r); }
};

TEST_F(WindowLayout, OkOnlyForRestoredWindowsInsideTheToleranceAndApart) {
  EXPECT_TRUE(layout_ok({}));
  auto a = win({0, 0, 900, 500});
  auto b = win({900, 0, 900, 500});
  EXPECT_TRUE(layout_ok({a, b}));

  desk->set_iconic(b, true);
  EXPECT_FALSE(layout_ok({a, b}));
  desk->set_iconic(b, false);

  EXPECT_FALSE(layout_ok({a, b, 0x9999}));  // a window without a rectangle

  auto c = win({899, 500, 200, 200});
  EXPECT_TRUE(layout_ok({a, b, c}));
  auto d = win({1000, 600, 200, 200});
  EXPECT_FALSE(layout_ok({a, b, c, d}));  // c and d overlap
}

TEST_F(WindowLayout, BoundsTestAllowsSixteenPixels) {
  struct Case {
    Rect r;
    bool ok;
  };
  const Case cases[] = {
      {{-16, -16, 500, 500}, true}, {{-17, 0, 500, 500}, false},  {{0, -17, 500, 500}, false},
      {{1436, 0, 500, 500}, true},  {{1437, 0, 500, 500}, false}, {{0, 556, 500, 500}, true},
      {{0, 557, 500, 500}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(layout_ok({win(c.r)}), c.ok) << c.r.left << "," << c.r.top;
}

TEST_F(WindowLayout, TilesInRowsByWidthUnderTheTallestWindow) {
  auto a = win({300, 300, 900, 500});
  auto b = win({10, 10, 900, 400});
  auto c = win({500, 20, 900, 300});
  auto d = win({40, 40, 900, 500});
  EXPECT_TRUE(tile_windows({a, b, c, d}));
  EXPECT_EQ(desk->outer_rect(a), (Rect{0, 0, 900, 500}));
  EXPECT_EQ(desk->outer_rect(b), (Rect{900, 0, 900, 400}));
  EXPECT_EQ(desk->outer_rect(c), (Rect{0, 500, 900, 300}));  // under the taller of the first row
  EXPECT_EQ(desk->outer_rect(d), (Rect{900, 500, 900, 500}));
  EXPECT_TRUE(layout_ok({a, b, c, d}));
  EXPECT_DOUBLE_EQ(clock->slept(), TILE_SETTLE);
}

TEST_F(WindowLayout, NothingMovesWhenTheWindowsDoNotFit) {
  std::vector<common::Hwnd> four;
  for (int i = 0; i < 4; ++i) four.push_back(win({10 * i, 10 * i, 960, 540}));
  EXPECT_FALSE(tile_windows(four));  // the second row would end at 1080 > 1040
  auto wide = win({5, 5, 2000, 300});
  EXPECT_FALSE(tile_windows({wide}));
  EXPECT_FALSE(tile_windows({four[0], 0x9999}));
  EXPECT_EQ(desk->count("SetWindowPos"), 0);
  EXPECT_EQ(clock->slept(), 0.0);
}

TEST_F(WindowLayout, EmptyListWaitsAndSucceeds) {
  EXPECT_TRUE(tile_windows({}));
  EXPECT_DOUBLE_EQ(clock->slept(), TILE_SETTLE);
}

TEST_F(WindowLayout, ARefusedMoveIsNotNoticed) {
  auto a = win({300, 300, 900, 500});
  auto b = win({10, 10, 900, 500});
  desk->set_refuse_moves(true);
  EXPECT_TRUE(tile_windows({a, b}));
  EXPECT_EQ(desk->count("SetWindowPos"), 2);  // each window still gets its try
}

TEST_F(WindowLayout, MinimisedWindowIsRestoredWhenTiled) {
  auto a = win({300, 300, 900, 500});
  desk->set_iconic(a, true);
  EXPECT_TRUE(tile_windows({a}));
  EXPECT_FALSE(desk->iconic(a));
  EXPECT_EQ(desk->outer_rect(a), (Rect{0, 0, 900, 500}));
}

}  // namespace
}  // namespace titan_runner
