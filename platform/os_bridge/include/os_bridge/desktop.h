#pragma once
// The desktop's work area and the bounds of all monitors.

#include "common/geometry.h"

namespace os_bridge {

// The work area's edges; unlike common::Rect it is (left, top, right, bottom).
struct WorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const WorkArea&) const = default;
};

// The main screen without taskbar (Windows) or menu bar and Dock (macOS).
WorkArea work_area();
// (x, y, width, height) bounding every monitor.
common::Rect virtual_screen_rect();

}  // namespace os_bridge
