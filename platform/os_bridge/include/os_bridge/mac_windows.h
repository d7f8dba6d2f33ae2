#pragma once
// macOS window-server records: one window by number or virtual handle, the
// list of ordinary application windows, and whether this program is in front.

#include <optional>
#include <string>
#include <vector>

#include "os_bridge/platform.h"

namespace os_bridge {

struct MacWindowRecord {
  Hwnd hwnd = 0;
  int pid = 0;
  std::string owner;
  std::string title;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool on_screen = false;
  bool synthetic = false;  // a MuMu instance's virtual handle
};

// Layer-0 windows with a number and a size, in the window server's order.
std::vector<MacWindowRecord> _mac_raw_windows(bool on_screen_only = true);
// A virtual handle answers from the MuMu instance list, any other from the
// window server; none when the window cannot be found.
std::optional<MacWindowRecord> _mac_window_info_by_id(Hwnd hwnd);
// Whether the application in front is this process (Windows and macOS).
bool is_current_app_frontmost();

}  // namespace os_bridge
