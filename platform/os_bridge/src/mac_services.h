#pragma once
// How the macOS branches reach their services: through the MacSystem in
// force (the build's own on macOS, a simulation where one is installed).

#include <functional>
#include <string>

#include "os_bridge/detail/bindings.h"
#include "os_bridge/quartz_binding.h"

namespace os_bridge::detail {

// AppKit as bound at the call; throws when it cannot be bound.
AppKit& bind_appkit();
// ApplicationServices as bound at the call; throws when it cannot be bound.
ApplicationServices& bind_application_services();
// libproc bound from "/usr/lib/libproc.dylib"; none when it cannot be.
LibProc* load_libproc();
// This program's process id on the macOS branches; throws without macOS services.
long long mac_own_pid();
// The `ps` program to start; throws without macOS services.
std::string ps_program();
// The system tools the input services start; throw without macOS services.
std::string caffeinate_program();
std::string open_program();
// AXIsProcessTrusted of the framework loaded by path; none when it does not
// load or lacks the call.
std::function<bool()> load_ax_framework(const std::string& path);

// The build's own: the macOS services on macOS (system/quartz_real.cpp),
// none elsewhere (system/quartz_absent.cpp).
MacSystem* system_mac();

}  // namespace os_bridge::detail
