#pragma once
// Key tables of the macOS input and hotkey services, fixed at load.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace os_bridge {

// Key name -> macOS virtual key code, in table order (aliases included).
const std::vector<std::pair<std::string, int>>& MAC_KEYCODES();
int mac_keycode(const std::string& name);  // -1 when unknown
// Code -> first non-alias name, plus the keypad codes.
const std::map<int, std::string>& MAC_CODE_TO_KEY();
// Permission name -> its privacy settings pane.
const std::map<std::string, std::string>& MAC_PRIVACY_URLS();
// Lower-case Tk key symbol -> key name.
const std::map<std::string, std::string>& TK_KEYSYM_MAP();
const std::map<std::string, std::string>& MODIFIER_ALIASES();
const std::vector<std::string>& MODIFIER_ORDER();

}  // namespace os_bridge
