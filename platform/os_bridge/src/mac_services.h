#pragma once
// How the macOS services are reached: the simulated window server while a
// test has one installed, the real services on macOS, none elsewhere.

#include <functional>
#include <string>

#include "os_bridge/quartz_binding.h"

namespace os_bridge::detail {

// libproc bound from "/usr/lib/libproc.dylib"; none when it cannot be.
LibProc* load_libproc();
// The `ps` program to start.
std::string ps_program();
// The system tools the input services start.
std::string caffeinate_program();
std::string open_program();
// AXIsProcessTrusted of the framework loaded by path; none when it does not
// load or lacks the call.
std::function<bool()> load_ax_framework(const std::string& path);

#if defined(__APPLE__)
Quartz* real_quartz();
AppKit* real_appkit();
LibProc* real_libproc();
ApplicationServices* real_application_services();
std::function<bool()> real_load_ax_framework(const std::string& path);
#endif

}  // namespace os_bridge::detail
