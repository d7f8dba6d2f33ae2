#pragma once
// Which program owns a window, whether it is an emulator, and whether the
// window in front carries a chosen title.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "os_bridge/platform.h"

namespace os_bridge {

// Process-name fragments that mark an emulator window.
inline constexpr std::array<std::string_view, 11> EMU_HINTS = {
    "mumu", "nemu", "dnplayer", "ldplayer", "nox", "bluestacks", "memu", "qemu-system", "emulator", "playcover", "vmos",
};

std::optional<std::string> window_process_path(Hwnd hwnd);
// Lower-case file name of the executable; empty when nothing is known.
std::string window_process_name(Hwnd hwnd);
bool is_emulator_window(Hwnd hwnd);
// Case-free (Unicode upper case) part-of test of the front window's title;
// an empty title counts as focused.
bool is_window_focused_by_title(std::string_view title);

}  // namespace os_bridge
