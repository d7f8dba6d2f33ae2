#pragma once
// What attack protection may do (the hosting controller fills it from the
// attack-protection settings) and the fixed values of the shield flow.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/geometry.h"

namespace autopilot {

// A field left unset takes the default the flow documents beside it.
struct ShieldOptions {
  std::optional<bool> allow_buy;        // false: never spend diamonds
  std::optional<std::string> fallback;  // "2": hours of the timed shield used when no charge is left
  std::optional<long long> min_troops;  // 0: answer only attacks with more troops than this
  std::optional<bool> shield_city;      // true: shield the own town
  std::optional<bool> recall_mine;      // true: recall an own march from a threatened tile
};

// Durations in hours the fallback may name.
inline constexpr std::array<std::string_view, 5> SHIELD_DURATIONS = {"2", "8", "12", "24", "72"};
// Captures looked at when confirming the badge.
inline constexpr int SHIELD_CONFIRM_FRAMES = 8;
// Tap point of the target tile once the map has moved to its coordinates.
inline constexpr common::FracPoint SHIELD_TOWN_CENTER{0.5, 0.49};
// Largest difference per axis between map coordinates that still counts as
// the same place.
inline constexpr int SHIELD_COORD_TOLERANCE = 6;

// World-map coordinates (X, Y).
using TileCoord = std::pair<int, int>;

bool shield_city_on(const ShieldOptions& o);
bool recall_mine_on(const ShieldOptions& o);
bool buying_allowed(const ShieldOptions& o);
// The threshold, never below 0.
long long min_troops_of(const ShieldOptions& o);
// The fallback duration as text; "2" when unset or empty.
std::string fallback_hours(const ShieldOptions& o);

}  // namespace autopilot
