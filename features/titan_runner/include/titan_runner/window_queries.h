#pragma once
// The window rectangles the rest of the system measures emulator windows by,
// and the emulator-window test. Each query reads the window anew.

#include <optional>
#include <string>

#include "common/geometry.h"
#include "common/input_channel.h"
#include "os_bridge/desktop.h"

namespace titan_runner {

using common::Hwnd;
using common::Rect;

// The whole top-level window, frame and title bar included.
std::optional<Rect> window_rect(Hwnd hwnd);
// The client area; the default rectangle of a CursorChannel.
std::optional<Rect> client_rect(Hwnd hwnd);
// Where the emulator renders the game picture; every ratio coordinate of the
// system is a fraction of this rectangle.
std::optional<Rect> game_rect(Hwnd hwnd);
// The primary screen's work area as (left, top, right, bottom).
os_bridge::WorkArea _work_area();
// Lower-case file name of the owning process's executable; empty when unknown.
std::string window_process_name(Hwnd hwnd);
// True when the owning process's name contains one of the emulator hints.
bool is_emulator_window(Hwnd hwnd);

}  // namespace titan_runner
