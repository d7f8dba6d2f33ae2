#pragma once
// Timing and positions of the bear hunt, and the squad and march positions
// that the bear squad tools read too. Positions are ratios of the game picture.

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "common/geometry.h"

namespace ursa_raid {

inline constexpr common::FracPoint RALLY_TAB{0.17, 0.085};
inline constexpr double SCAN_INTERVAL = 0.04;
inline constexpr double PAGE_CHECK_INTERVAL = 3.0;
inline constexpr double REPULL_INTERVAL = 4.0;
inline constexpr double REPULL_SWIPE_TIME = 0.35;
inline constexpr std::pair<common::FracPoint, common::FracPoint> RALLY_SWIPE{{0.5, 0.8}, {0.5, 0.22}};
inline constexpr double RALLY_SWIPE_TIME = 0.12;
inline constexpr double BOTTOM_SAME = 2.0;
inline constexpr double STABLE_DIFF = 3.0;
inline constexpr std::array<std::string_view, 3> NO_TIME_WORDS = {"没时间", "必须加速", "及时抵达"};
inline constexpr int CONFIRM_TRIES = 3;

struct SlotPos {
  std::string_view key;
  common::FracPoint pos;
};
inline constexpr std::array<SlotPos, 6> BEAR_SLOT_POS = {{{"1", {0.088, 0.095}},
                                                          {"2", {0.192, 0.095}},
                                                          {"3", {0.296, 0.095}},
                                                          {"4", {0.399, 0.095}},
                                                          {"5", {0.503, 0.095}},
                                                          {"6", {0.606, 0.095}}}};
// The slot keys in their order, taken from the positions so the two never part.
inline constexpr std::array<std::string_view, BEAR_SLOT_POS.size()> BEAR_SLOT_CHOICES = [] {
  std::array<std::string_view, BEAR_SLOT_POS.size()> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = BEAR_SLOT_POS[i].key;
  return keys;
}();
inline constexpr common::FracPoint BEAR_MARCH_POS{0.76, 0.949};
inline constexpr double BEAR_DEFAULT_DELAY = 0.15;
inline constexpr double BEAR_DEFAULT_WAIT = 30.0;

}  // namespace ursa_raid
