#pragma once
// The macOS self-check of the settings page: the emulator app, its Android
// instances, and the hotkey listener with the three optional permissions.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os_bridge/mac_mumu_instances.h"

class QWidget;

namespace frontdesk::shell {

struct MacEnvFacts {
  std::optional<std::string> app_path;
  std::vector<os_bridge::MacMuMuInstInfo> instances;
  std::map<std::string, bool> permissions;  // a missing entry: not granted
  bool tap_active = false;
};

// The keyboard service's event tap; either may be empty (no such service).
struct EventTapControl {
  std::function<bool()> active;
  std::function<bool()> retry;
};

// The event tap of the platform's keyboard object: the macOS adapter's; empty
// for a keyboard service without one (the Windows hook service).
EventTapControl keyboard_event_tap();
// Asks the platform; retries the tap once when a permission that it needs
// was granted meanwhile.
MacEnvFacts gather_mac_env_facts(const EventTapControl& tap);
// The eleven lines of the report.
std::string mac_env_report(const MacEnvFacts& facts);
// Gathers and shows the report in an information box over `owner`.
void show_mac_env_check(QWidget* owner, const EventTapControl& tap);

}  // namespace frontdesk::shell
