#pragma once
// The cold-colour chests of the pet-treasure map, found by their body (the
// ring and beam around them run into one colour blob).

#include <optional>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"

namespace side_chores {

inline constexpr const char* PET_CHEST_TEMPLATE = "pet_map_blue_chest.png";

// Chest centres as ratios of the frame, strongest first, near-duplicates
// between scales dropped; empty without a frame or the template.
std::vector<common::FracPoint> pet_blue_chests(const std::optional<common::Frame>& frame);

}  // namespace side_chores
