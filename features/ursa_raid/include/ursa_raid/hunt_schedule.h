#pragma once
// The daily hunt window and its phases, in local time.

#include <optional>
#include <string>
#include <utility>

#include "ursa_raid/bear_settings.h"

namespace ursa_raid {

// The hunt phase opens this long before the start; the preparation phase
// (freeing a march queue) this long.
inline constexpr int BEAR_LEAD = 20;
inline constexpr int PREP_LEAD = 600;

struct HuntWindow {
  double start = 0;
  double end = 0;
  bool operator==(const HuntWindow&) const = default;
};

struct HuntPhase {
  std::optional<std::string> kind;  // "prep", "hunt" or none
  std::string slot;                 // "%Y-%m-%d" of the window's start
  bool operator==(const HuntPhase&) const = default;
};

// Today's window, or tomorrow's once today's has ended. A window that runs
// past midnight is seen only until then: from local midnight the new day's
// window, not yet begun, is the one given.
HuntWindow window_for(const BearSettings& cfg, std::optional<double> now = std::nullopt);
std::string slot_of(double start);
HuntPhase phase(const BearSettings& cfg, std::optional<double> now = std::nullopt);
std::optional<std::string> due_slot(const BearSettings& cfg, std::optional<double> now = std::nullopt);

}  // namespace ursa_raid
