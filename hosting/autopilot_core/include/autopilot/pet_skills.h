#pragma once
// The pet skill panel of the world map: where its grid, detail area and
// buttons sit, and the skills the hosting chore works.

#include <array>
#include <string_view>
#include <utility>

#include "common/geometry.h"

namespace autopilot {

inline constexpr common::FracPoint BTN_PET_SKILL{0.935, 0.747};
inline constexpr std::array<double, 4> PET_GRID_X = {0.203, 0.404, 0.605, 0.808};
inline constexpr std::array<double, 3> PET_GRID_Y = {0.238, 0.351, 0.464};
// From a cell centre to the centre of its type badge (top-left corner).
inline constexpr common::FracPoint PET_BADGE_OFFSET{-0.076, -0.034};
// Half the badge patch, as ratios of the frame.
inline constexpr common::FracPoint PET_BADGE_HALF{0.022, 0.018};
// The skill name is read between the region's y bounds only.
inline constexpr common::FracRegion PET_NAME_REGION{0.05, 0.57, 0.85, 0.68};
inline constexpr std::pair<double, double> PET_STATE_Y{0.8, 0.91};
inline constexpr std::pair<double, double> PET_STATE_X{0.15, 0.85};
inline constexpr common::FracRegion PET_USE_REGION{0.2, 0.8, 0.8, 0.91};
// On the panel's title bar: closes a reward box over the panel.
inline constexpr common::FracPoint PET_DISMISS{0.5, 0.12};
// A green hammer badge marks a resource skill: HSV range, both ends inclusive,
// and the share of the patch it must cover.
inline constexpr std::array<int, 3> PET_BADGE_HSV_LO = {35, 90, 60};
inline constexpr std::array<int, 3> PET_BADGE_HSV_HI = {85, 255, 255};
inline constexpr double PET_BADGE_SHARE = 0.08;

// Skills the chore works, in this order (ties of the name test go by it).
// "claim" skills cool down at once; the musk ox's "musk" skill stays in effect
// until one gathering. Decisions go by the state read, never by the kind.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> PET_SKILLS = {{
    {"心灵伴侣", "claim"},
    {"敏锐感官", "claim"},
    {"大地馈赠", "claim"},
    {"重物搬运", "musk"},
}};

inline constexpr double PET_ACTIVE_RECHECK = 21600;
inline constexpr double PET_RETRY_SHORT = 600;
inline constexpr double PET_RETRY_UNCONFIRMED = 1800;
inline constexpr double PET_NOTHING_RECHECK = 21600;

}  // namespace autopilot
