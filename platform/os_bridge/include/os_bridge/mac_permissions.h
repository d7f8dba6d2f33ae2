#pragma once
// The macOS privacy permissions the foreground features need (Accessibility,
// Screen Recording, Input Monitoring) and their settings pages. Off macOS
// every permission counts as granted. Nothing here throws.

#include <map>
#include <optional>
#include <string>

#include "os_bridge/quartz_binding.h"

namespace os_bridge {

bool _ax_is_process_trusted(Quartz* q = nullptr);
// "accessibility", "screen_recording", "input_monitoring" -> granted.
std::map<std::string, bool> check_macos_permissions();
// Input Monitoring or Accessibility granted; false for a null handle.
bool _has_global_listen_permission(Quartz* q);
// True when the settings opener was started.
bool open_macos_privacy_settings(const std::optional<std::string>& permission);

}  // namespace os_bridge
