#pragma once
// A camera move (dx, dy), the ratios by which the town picture must travel
// on screen, as identical straight finger swipes that travel the same way,
// each at most MAX_SEGMENT along either axis, centred in SWIPE_AREA.

#include <utility>
#include <vector>

#include "common/geometry.h"

namespace borough_route {

using Swipe = std::pair<common::FracPoint, common::FracPoint>;

inline constexpr int ROUTE_SWIPE_STEPS = 18;

// Swipes one move may take: their drags (SWIPE_DURATION each) would outlast
// a day past this. Only a routes file edited by hand asks for more, and its
// replay would keep the session swiping for good.
inline constexpr int MAX_PLANNED_SWIPES = 96000;

// Never empty: a zero move is one swipe that goes nowhere.
std::vector<Swipe> plan_swipes(common::FracPoint move);
// The move is a number whose plan holds at most MAX_PLANNED_SWIPES swipes.
bool replayable(common::FracPoint move);

}  // namespace borough_route
