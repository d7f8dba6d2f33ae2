#include "borough_route/swipes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PlanSwipes, IdenticalSwipesCentredThatTravelWithTheContent) {
  struct Case {
    common::FracPoint move;
    size_t count;
    common::FracPoint from, to;
  };
  const Case cases[] = {
      {{0, 0}, 1, {0.44, 0.49}, {0.44, 0.49}},
      {{0.35, 0}, 1, {0.265, 0.49}, {0.615, 0.49}},
      {{-0.2, 0}, 1, {0.54, 0.49}, {0.34, 0.49}},
      {{0, -0.2}, 1, {0.44, 0.59}, {0.44, 0.39}},
      {{0.8, 0}, 3, {0.44 - 0.8 / 6, 0.49}, {0.44 + 0.8 / 6, 0.49}},
      {{-0.5, 0.3}, 2, {0.565, 0.415}, {0.315, 0.565}},
      {{0.3503, 0}, 1, {0.44 - 0.17515, 0.49}, {0.44 + 0.17515, 0.49}},
      {{0.3504, 0}, 2, {0.44 - 0.0876, 0.49}, {0.44 + 0.0876, 0.49}},
      {{0, 0.71}, 3, {0.44, 0.49 - 0.71 / 6}, {0.44, 0.49 + 0.71 / 6}},
  };
  for (const auto& c : cases) {
    const auto plan = borough_route::plan_swipes(c.move);
    ASSERT_EQ(plan.size(), c.count) << c.move.x << "," << c.move.y;
    for (const auto& [from, to] : plan) {
      EXPECT_NEAR(from.x, c.from.x, 1e-9);
      EXPECT_NEAR(from.y, c.from.y, 1e-9);
      EXPECT_NEAR(to.x, c.to.x, 1e-9);
      EXPECT_NEAR(to.y, c.to.y, 1e-9);
    }
  }
}

// A move is replayable up to the plan of 96000 swipes, either way along
// either axis; one swipe more, or a move that is no number, is not.
TEST(Replayable, UpToThePlanOfADaysSwipes) {
  EXPECT_EQ(borough_route::MAX_PLANNED_SWIPES, 96000);
  EXPECT_EQ(borough_route::plan_swipes({33600.0, 0}).size(), 96000u);
  const std::pair<common::FracPoint, bool> cases[] = {
      {{33600.0, 0}, true},       {{0, -33600.0}, true},
      {{33600.0005, 0}, false},   {{0, -33600.0005}, false},
      {{10.5, 3.0}, true},        {{std::nan(""), 0}, false},
      {{0, std::nan("")}, false}, {{0, std::numeric_limits<double>::infinity()}, false},
  };
  for (const auto& [move, ok] : cases) EXPECT_EQ(borough_route::replayable(move), ok) << move.x << "," << move.y;
}

}  // namespace
