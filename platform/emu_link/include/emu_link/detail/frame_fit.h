#pragma once
// Bringing a captured frame to the game area's size.

#include <utility>

#include "common/frame.h"

namespace emu_link::detail {

// Default game picture size (width, height) while none is known, landscape.
inline constexpr std::pair<int, int> LANDSCAPE_DEFAULT_SIZE = {960, 540};

// A captured frame brought to the game area's size (width, height): the
// device's orientation wins over a stale area, macOS frames go to 540 or 960
// wide. Shrinks by area averaging, enlarges bilinearly.
common::Frame fit_frame(common::Frame frame, std::pair<int, int> size, bool mac);

}  // namespace emu_link::detail
