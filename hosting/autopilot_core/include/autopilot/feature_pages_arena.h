#pragma once
// Readers of the arena screens: which screen is shown, opponents and their
// power, the own power and the daily counters.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autopilot/recognition.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

inline constexpr common::FracPoint ARENA_CHALLENGE_BTN{0.5, 0.924};
inline constexpr common::FracRegion ARENA_OPP_REGION{0.2, 0.25, 0.58, 0.73};
inline constexpr double ARENA_FIGHT_X = 0.852;
inline constexpr double ARENA_FIGHT_DY = -0.007;
inline constexpr common::FracPoint ARENA_AUTO_TEAM{0.25, 0.938};
inline constexpr common::FracPoint ARENA_BATTLE{0.735, 0.938};
inline constexpr common::FracPoint ARENA_PAUSE_EXIT{0.353, 0.498};
inline constexpr common::FracPoint ARENA_RESULT_DISMISS{0.4, 0.958};
inline constexpr common::FracPoint ARENA_CHEST{0.15, 0.748};
inline constexpr common::FracRegion ARENA_REFRESH_REGION{0.2, 0.76, 0.85, 0.87};
// Top and bottom y of the own row at the bottom of the arena page (inclusive).
inline constexpr std::pair<double, double> ARENA_MY_ROW_Y{0.78, 0.88};

// A power text ("541.5万", "1.2亿", "3亿5000万", "5,415,627") as a number; none
// when the text holds no power number.
std::optional<double> parse_power(std::string_view text);

// "result", "pause", "team", "list" or "arena"; none for any other screen.
std::optional<std::string> arena_page(const common::OcrLines& lines);

struct ArenaOpponent {
  double power = 0.0;  // units applied
  double y = 0.0;      // of the power text
  std::string text;    // the power text without white space
  bool operator==(const ArenaOpponent&) const = default;
};

// The opponents of the challenge list, top first.
std::vector<ArenaOpponent> parse_arena_opponents(const common::OcrLines& lines);

// The value text matching `pattern` behind `label`, in the label's block or in
// a block at most `max_dx` to its right on the same row.
std::optional<std::string> _row_value(const OcrRows& rows, std::string_view label, std::string_view pattern,
                                      double max_dx = 0.6);

// Own power from "我的实力" or the own row at the bottom of the arena page.
std::optional<double> arena_my_power(const common::OcrLines& lines);
// Free challenges left today.
std::optional<int> arena_remaining(const common::OcrLines& lines);
// (count, total) of the daily challenge chest, as read.
std::optional<std::pair<long long, long long>> arena_chest_progress(const common::OcrLines& lines);

}  // namespace autopilot
