#pragma once
// The fortress and royal-city march acceleration: module constants and the
// two tools' settings with their checks and the migration of old defaults.

#include <utility>

#include "common/geometry.h"
#include "warp_finder/settings_values.h"

namespace sortie_rush {

using warp_finder::Settings;
using warp_finder::TypeError;
using warp_finder::ValueError;

inline constexpr const char* FORTRESS_TEMPLATE = "assets/fortress_march.png";
inline constexpr std::pair<double, double> FORTRESS_REFERENCE_SIZE{446, 793};
inline constexpr double FORTRESS_CONFIDENCE_MIN = 0.78;
inline constexpr const char* FORTRESS_HOTKEY = "f8";
inline constexpr const char* CASTLE_HOTKEY = "f7";
inline constexpr common::FracPoint MARCH_BTN_POS{0.76, 0.949};
inline constexpr double QUEUE_X = 0.306;
inline constexpr double QUEUE_Y0 = 0.229;
inline constexpr double QUEUE_DY = 0.04745;
inline constexpr common::FracPoint TIER2_POS{485.0 / 592.0, 991.0 / 1067.0};
inline constexpr double CASTLE_DIFF_THRESH = 4.0;
inline constexpr double CASTLE_STRIP_THRESH = 4.5;
inline constexpr double CASTLE_GUARD_HOLD = 0.072;

Settings fortress_defaults();
Settings castle_defaults();
// Fresh checked copies; throw ValueError or TypeError with the Chinese message.
Settings validate_fortress(const Settings& config);
Settings validate_castle(const Settings& config);
Settings& _validate_tail(Settings& cfg, const Settings& src);

}  // namespace sortie_rush
