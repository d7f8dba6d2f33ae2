#pragma once
// The add-on steps' tap: one tap through the session's channel, then a wait
// until the picture has answered. Works on any session with alive(), ch and
// settle(); never repeats a tap.

#include <optional>

#include "common/geometry.h"

namespace side_chores {

inline constexpr double TAP_SETTLE = 1.4;

template <typename Session>
bool tap(Session& s, std::optional<common::FracPoint> pos) {
  if (!pos) return false;
  if (!s.alive()) return false;
  if (!s.ch->click(*pos)) return false;
  return s.settle(TAP_SETTLE);
}

}  // namespace side_chores
