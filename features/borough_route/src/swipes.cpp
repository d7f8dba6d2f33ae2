#include "borough_route/swipes.h"

#include <algorithm>
#include <cmath>

#include "borough_route/routes.h"

namespace borough_route {

namespace {

constexpr common::FracPoint SWIPE_CENTRE{0.44, 0.49};
// A move a hair over a whole number of segments gets no extra swipe.
constexpr double SEGMENT_ALLOWANCE = 0.999;

}  // namespace

namespace {

// The plan's swipe count before it is cut to a whole number.
double segments(common::FracPoint move) {
  return std::max(std::abs(move.x), std::abs(move.y)) / MAX_SEGMENT + SEGMENT_ALLOWANCE;
}

}  // namespace

bool replayable(common::FracPoint move) {
  return std::isfinite(move.x) && std::isfinite(move.y) && segments(move) < MAX_PLANNED_SWIPES + 1.0;
}

std::vector<Swipe> plan_swipes(common::FracPoint move) {
  const int count = std::max(1, static_cast<int>(segments(move)));
  const double sx = move.x / count, sy = move.y / count;
  const auto [l, t, r, b] = SWIPE_AREA;
  const common::FracPoint start{std::clamp(SWIPE_CENTRE.x - sx / 2, l, r), std::clamp(SWIPE_CENTRE.y - sy / 2, t, b)};
  const common::FracPoint end{std::clamp(start.x + sx, l, r), std::clamp(start.y + sy, t, b)};
  return std::vector<Swipe>(count, Swipe{start, end});
}

}  // namespace borough_route
