#pragma once
// The two opportunity icons of the town HUD (alliance help, arriving
// survivors) and the survivors page's welcome button.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "side_chores/toolkit.h"

namespace side_chores {

struct TownOpportunity {
  std::string_view file;
  common::FracRegion box;
};

// HUD icon key -> (template in the assets folder, box searched).
inline const std::map<std::string_view, TownOpportunity> TOWN_OPPORTUNITIES = {
    {"alliance_help", {"alliance_help_icon.png", {0.67, 0.845, 0.82, 0.929}}},
    {"survivors", {"survivor_arrival_icon.png", {0.0, 0.176, 0.24, 0.3}}},
};

// The templates were cut from a game picture of this size.
inline constexpr int TOWN_TEMPLATE_WIDTH = 407;
inline constexpr int TOWN_TEMPLATE_HEIGHT = 724;

// Centre of the HUD icon `name` (a key of TOWN_OPPORTUNITIES) as a ratio point,
// or none: no frame, no template, or no scale scoring above 0.84. Throws
// std::out_of_range for an unknown key.
std::optional<common::FracPoint> town_opportunity(const common::Frame& frame, std::string_view name);
inline std::optional<common::FracPoint> town_opportunity(const std::optional<common::Frame>& frame,
                                                         std::string_view name) {
  return town_opportunity(frame ? *frame : common::Frame(), name);
}

// The "欢迎新成员" button, only on a page titled "幸存者抵达".
std::optional<common::FracPoint> survivor_welcome_button(const common::OcrLines& rows);
inline std::optional<common::FracPoint> survivor_welcome_button(const std::optional<common::OcrLines>& rows) {
  return rows ? survivor_welcome_button(*rows) : std::nullopt;
}

}  // namespace side_chores
