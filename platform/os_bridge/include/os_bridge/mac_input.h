#pragma once
// Hardware-level clicks, drags and key presses on macOS, posted at the HID
// event tap, and the pointer position on Windows and macOS. None of them
// throws; the injections answer false without Quartz (so always on Windows).

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace os_bridge {

// (x, y) in screen pixels; none when it cannot be read.
std::optional<std::pair<int, int>> get_cursor_pos();

bool click_hardware_mac(int px, int py, double hold = 0.055, double settle = 0.035);
bool click_current_pos_mac(double hold = 0.035);
bool drag_path_mac(const std::vector<std::pair<double, double>>& screen_points, double duration = 0.55,
                   double end_hold = 0.25);
// key_char: a key name of MAC_KEYCODES (trimmed, any case); none counts as empty.
bool press_key_mac(const std::optional<std::string>& key_char, double hold = 0.05);

}  // namespace os_bridge
