#pragma once
// Where a window is: its outer frame, its client area and the game picture,
// all (left, top, width, height) in screen coordinates, measured afresh.

#include <optional>

#include "common/geometry.h"
#include "os_bridge/platform.h"

namespace os_bridge {

std::optional<common::Rect> window_rect(Hwnd hwnd);
std::optional<common::Rect> client_rect(Hwnd hwnd);
// The largest visible descendant of at least half the client area (Windows),
// else the client area.
std::optional<common::Rect> game_rect(Hwnd hwnd);

}  // namespace os_bridge
