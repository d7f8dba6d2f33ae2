#pragma once
// The world map's march counter ("行军 x/y" at its left edge) and the town /
// world toggle that tells the map from the town.

#include <optional>
#include <string>

#include "common/geometry.h"
#include "common/ocr_line.h"

namespace titan_muster {

// Bottom-right corner with the town/world toggle: "城镇" on the map, "野外" in town.
inline constexpr common::FracRegion MAP_TOGGLE_REGION{0.75, 0.86, 1.0, 1.0};
// Band at the left of the world map that holds the march panel.
inline constexpr common::FracRegion QUEUE_REGION{0.0, 0.12, 0.42, 0.56};

// The world map is in front: the toggle reads "城镇" and not "野外".
bool is_map_view(const common::OcrLines& lines);
// The town is in front: the toggle reads "野外" and not "城镇".
bool is_town_view(const common::OcrLines& lines);

struct QueueReading {
  std::optional<int> used;
  std::optional<int> total;
  std::string status;  // "ok", "none" (no march panel: no march out) or "unknown"
  bool operator==(const QueueReading&) const = default;
};

// The march counter of one frame's lines. "unknown" when the sidebar or the
// town is in front or the label shows without a readable figure.
QueueReading read_queue(const common::OcrLines& lines);

// The beast level selected in the search panel: "N级" in the label band, else
// a bare one- or two-digit text in the level box; none otherwise. The level
// is given as read, also outside the beast levels.
std::optional<int> read_level(const common::OcrLines& lines);

}  // namespace titan_muster
