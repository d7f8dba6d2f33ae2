#pragma once
// Where things sit on the wandering merchant's page, as ratios of the game
// picture (regions x1, y1, x2, y2).

#include <array>

#include "common/geometry.h"

namespace market_runner {

using Range = std::array<double, 2>;

inline constexpr int REF_WIDTH = 440;
inline constexpr double DEFAULT_STEP_DELAY = 0.15;

inline constexpr std::array<Range, 3> CARD_COLS = {{{0.048, 0.34}, {0.354, 0.646}, {0.66, 0.952}}};
inline constexpr std::array<Range, 2> CARD_ROWS = {{{0.335, 0.542}, {0.561, 0.768}}};
inline constexpr std::array<Range, 3> ICON_COLS = {{{0.108, 0.282}, {0.415, 0.589}, {0.721, 0.895}}};
inline constexpr std::array<Range, 2> ICON_ROWS = {{{0.362, 0.462}, {0.588, 0.688}}};
inline constexpr std::array<Range, 3> PILL_COLS = {{{0.068, 0.32}, {0.375, 0.625}, {0.68, 0.932}}};
inline constexpr std::array<Range, 2> PILL_ROWS = {{{0.498, 0.528}, {0.724, 0.754}}};
inline constexpr std::array<common::FracPoint, 6> PILL_CLICK_CENTERS = {
    {{0.194, 0.513}, {0.5, 0.513}, {0.806, 0.513}, {0.194, 0.739}, {0.5, 0.739}, {0.806, 0.739}}};
inline constexpr common::FracRegion CARD_GRID{0.048, 0.335, 0.952, 0.768};

inline constexpr common::FracRegion REFRESH_BTN_REGION{0.69, 0.172, 0.97, 0.238};
inline constexpr common::FracPoint REFRESH_BTN_CLICK{0.83, 0.206};
inline constexpr common::FracRegion BOTTOM_BAR_REGION{0.0, 0.92, 1.0, 1.0};
inline constexpr common::FracRegion TAB_PATCH{0.04, 0.94, 0.24, 0.99};
inline constexpr common::FracPoint HOME_SHOP_FALLBACK{0.584, 0.958};
inline constexpr common::FracPoint WANDERING_TAB_FALLBACK{0.137, 0.971};
inline constexpr common::FracRegion DIALOG_TEXT_REGION{0.06, 0.31, 0.94, 0.68};
inline constexpr common::FracRegion DIALOG_ICON_BOX{0.07, 0.37, 0.26, 0.48};
inline constexpr common::FracPoint DIALOG_CLOSE_FALLBACK{0.907, 0.336};
inline constexpr common::FracRegion DIALOG_BODY_BAND{0.1, 0.38, 0.9, 0.58};
inline constexpr common::FracRegion DIALOG_BUTTON_BAND{0.25, 0.54, 0.75, 0.72};
inline constexpr common::FracRegion CLOSE_COLOUR_BOX{0.855, 0.32, 0.935, 0.362};

// The card, icon box and price pill of slot 0..5 (row-major).
common::FracRegion card_region(int slot);
common::FracRegion icon_region(int slot);
common::FracRegion pill_region(int slot);

// Shop template pictures, under "assets/shop".
inline constexpr const char* DIAMOND_ICON = "diamond_icon.png";
inline constexpr const char* TELEPORT_ICON = "advanced_teleport.png";
inline constexpr const char* COMMANDER_EXP_ICON = "commander_exp.png";

}  // namespace market_runner
