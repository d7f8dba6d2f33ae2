#pragma once
// Existence, minimisation, the foreground window, activation and moving.

#include "os_bridge/platform.h"

namespace os_bridge {

bool is_window(Hwnd hwnd);
bool is_iconic(Hwnd hwnd);
// 0 when no window is in front.
Hwnd get_foreground_window();
// True once the window (Windows) or its application (macOS) is confirmed in
// front; waits up to 8 x 0.05 s for the confirmation.
bool activate_window(Hwnd hwnd);
// Moves the top-left corner to (px, py). w and h are applied on macOS only.
bool move_window(Hwnd hwnd, int px, int py, int w, int h);

}  // namespace os_bridge
