#pragma once
// Claim buttons beside a price are offers, never tapped.

#include <array>
#include <cmath>
#include <string_view>

#include "autopilot/recognition.h"
#include "common/text.h"

namespace guild_chores::detail {

inline constexpr std::array<std::string_view, 5> PRICED_WORDS = {"购买", "钻石", "¥", "￥", "解锁"};

// A row of the same reading with a priced word within 0.25 across and 0.05
// up or down of (bx, by); the button's own row counts too.
inline bool priced_neighbour(const autopilot::OcrRows& rows, double bx, double by) {
  for (const auto& r : rows)
    if (std::abs(r.x - bx) < 0.25 && std::abs(r.y - by) < 0.05 && common::contains_any(r.text, PRICED_WORDS))
      return true;
  return false;
}

}  // namespace guild_chores::detail
