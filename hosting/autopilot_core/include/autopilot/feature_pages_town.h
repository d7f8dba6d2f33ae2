#pragma once
// Counters of the crystal lab and the war academy, read from small enlarged
// crops, and the academy's deep-exploration progress and reward ticks.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"

namespace autopilot {

inline constexpr common::FracRegion LAB_COUNT_REGION{0.3, 0.835, 0.72, 0.875};
inline constexpr common::FracRegion ACADEMY_STEEL_ROW{0.64, 0.34, 0.95, 0.4};
inline constexpr common::FracRegion ACADEMY_STEEL_BUTTON_BOX{0.64, 0.385, 0.9, 0.44};
inline constexpr common::FracRegion ACADEMY_QTY_REGION{0.6, 0.52, 0.82, 0.58};

inline constexpr common::FracPoint ACADEMY_EXCHANGE_ICON{0.89, 0.105};
inline constexpr common::FracPoint ACADEMY_COMMISSION_ICON{0.89, 0.222};
inline constexpr common::FracPoint ACADEMY_STEEL_BUTTON{0.77, 0.41};
inline constexpr common::FracPoint ACADEMY_PLUS_BUTTON{0.575, 0.55};
inline constexpr common::FracPoint ACADEMY_MAX_BUTTON{0.85, 0.55};
inline constexpr common::FracPoint ACADEMY_CONFIRM_BUTTON{0.5, 0.646};

// Refines left today on the crystal lab page.
std::optional<int> read_lab_remaining(const common::Frame& frame);
// Crops `region`, enlarges it 4 times, reads it and returns the value of the
// one group of `pattern` in its last match. With `letters_as_zero` a letter
// right after a colon that OCR reads for a zero counts as 0.
std::optional<long long> _crop_digits(const common::Frame& frame, common::FracRegion region, std::string_view pattern,
                                      bool letters_as_zero = false);
// The steel row's exchange button is grey (no exchanges left).
bool _steel_button_grey(const common::Frame& frame);
// Steel exchanges left in the academy's exchange window.
std::optional<int> read_academy_remaining(const common::Frame& frame);
// The quantity of the exchange confirm window.
std::optional<int> read_academy_quantity(const common::Frame& frame);

struct AcademyTick {
  int value;
  double x;
};
inline constexpr common::FracRegion ACADEMY_BADGE_REGION{0.04, 0.4, 0.17, 0.49};
// Top and bottom of the progress bar as ratios of the height.
inline constexpr std::pair<double, double> ACADEMY_BAR_ROW{0.433, 0.443};
inline constexpr std::array<AcademyTick, 4> ACADEMY_TICKS = {{{2, 0.3}, {4, 0.5}, {6, 0.69}, {8, 0.89}}};
inline constexpr double ACADEMY_TICK_ICON_Y = 0.388;

// Deep-exploration progress: the badge digits, else a tick value estimated
// from the yellow fill; none when neither can be read.
std::optional<int> academy_progress(const common::Frame& frame);
// Reward icons reached and not yet claimed, left to right. Empty without a
// picture, whatever progress is given.
std::vector<common::FracPoint> academy_claimable_ticks(const common::Frame& frame,
                                                       std::optional<int> progress = std::nullopt);
// A green check mark around the ratio point.
bool _has_green_check(const common::Frame& frame, double x, double y);

}  // namespace autopilot
