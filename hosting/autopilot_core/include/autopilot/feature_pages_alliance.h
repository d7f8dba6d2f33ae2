#pragma once
// Readers of the alliance tech page: the highlighted tab, tech names under
// icons, the remembered tech and the green thumb-up recommendation.

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "autopilot/recognition.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

// Centres of the tabs development, territory and battle; tapped at y 0.22.
inline constexpr std::array<double, 3> ALLIANCE_TECH_TABS = {0.18, 0.5, 0.82};

// Index of the one highlighted tab; none when no tab or several are.
std::optional<int> alliance_tech_active_tab(const common::Frame& frame);

// The name printed under the icon centre (hx, hy); empty when there is none.
std::string _tech_name_near(const OcrRows& rows, double hx, double hy);

struct SavedTechPos {
  std::optional<common::FracPoint> pos;  // icon centre to tap
  bool maxed = false;
  bool operator==(const SavedTechPos&) const = default;
};

// Finds the remembered tech (a JSON object with "name" and "pos" [x, y]; null
// for none) on the screen. Throws std::invalid_argument for a record that is
// not an object, one nested deeper than common::JSON_MAX_DEPTH, or a pos
// element that is no number.
SavedTechPos _find_saved_tech_pos(const common::OcrLines& lines, const nlohmann::json& saved_tech);

struct ThumbTech {
  common::FracPoint pos;    // icon centre to tap, 4 decimals
  common::FracPoint thumb;  // centre of the green badge, 4 decimals
  std::string name;         // empty when not read
  bool operator==(const ThumbTech&) const = default;
};

// The tech recommended by the green thumb-up badge; none without a badge or
// when that tech is maxed.
std::optional<ThumbTech> find_alliance_thumb_tech(const common::Frame& frame,
                                                  const common::OcrLines& lines = common::OcrLines());

}  // namespace autopilot
