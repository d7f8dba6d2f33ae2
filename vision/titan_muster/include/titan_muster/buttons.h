#pragma once
// Tap points of the beast rally flow. A finder takes the label OCR read (moved
// onto the button where the label is not the button) and falls back to the
// fixed point measured on a 454 x 807 picture; it never gives none.

#include <array>
#include <map>
#include <string>

#include "common/geometry.h"
#include "common/ocr_line.h"

namespace titan_muster {

inline constexpr common::FracPoint BTN_MAGNIFIER{0.064, 0.683};
inline constexpr common::FracPoint TAB_ICE_BEAST{0.341, 0.712};
inline constexpr common::FracPoint BTN_LEVEL_MINUS{0.095, 0.823};
inline constexpr common::FracPoint BTN_LEVEL_PLUS{0.674, 0.823};
inline constexpr common::FracPoint BTN_SEARCH{0.5, 0.949};
inline constexpr common::FracPoint BTN_POPUP_RALLY{0.5, 0.378};
const std::map<int, common::FracPoint>& RALLY_MINUTE_POS();
inline constexpr std::array<int, 4> RALLY_MINUTES = {3, 5, 10, 15};
inline constexpr common::FracPoint BTN_LAUNCH{0.498, 0.653};
inline constexpr common::FracPoint BTN_DIALOG_CLOSE{0.89, 0.313};
inline constexpr common::FracPoint BTN_RECALL_ALL{0.108, 0.915};
inline constexpr common::FracPoint BTN_SHIELD_PLUS{0.916, 0.56};
inline constexpr double SHIELD_PLUS_X = 0.916;
inline constexpr double SHIELD_PLUS_DY = 0.043;
inline constexpr common::FracPoint BTN_MARCH{0.76, 0.949};
inline constexpr common::FracPoint BTN_BACK{0.048, 0.027};
inline constexpr common::FracPoint BTN_SIDEBAR_CLOSE{0.638, 0.442};

common::FracPoint find_ice_beast_tab(const common::OcrLines& lines);
common::FracPoint find_popup_rally(const common::OcrLines& lines);
common::FracPoint find_minute_option(const common::OcrLines& lines, int minutes);
common::FracPoint find_launch_button(const common::OcrLines& lines);
common::FracPoint find_shield_plus(const common::OcrLines& lines);
common::FracPoint find_recall_all(const common::OcrLines& lines);
common::FracPoint find_march_button(const common::OcrLines& lines);
// The first `limit` texts joined with " | ", for debugging.
std::string summarize(const common::OcrLines& lines, int limit = 12);

}  // namespace titan_muster
