#include "borough_route/swipes.h"

#include <gtest/gtest.h>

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

}  // namespace
