#pragma once
// Before several foreground channels start: are their windows on screen, not
// minimised and apart, and if not, tile them side by side in the work area.

#include <vector>

#include "common/geometry.h"
#include "common/input_channel.h"

namespace titan_runner {

// True when the two rectangles share interior area; touching edges do not count.
bool _overlap(const common::Rect& a, const common::Rect& b);

// True when every window is restored, measurable, within the work area widened
// by LAYOUT_TOLERANCE on each side, and no two overlap. Changes nothing.
bool layout_ok(const std::vector<common::Hwnd>& hwnds);

// Places the windows in rows, in order, from the work area's top-left corner,
// keeping their sizes. False when they do not fit or a rectangle cannot be
// read (nothing is moved then); true once every move was asked, whatever a
// window made of it.
bool tile_windows(const std::vector<common::Hwnd>& hwnds);

inline constexpr int LAYOUT_TOLERANCE = 16;
inline constexpr double TILE_SETTLE = 0.3;

}  // namespace titan_runner
