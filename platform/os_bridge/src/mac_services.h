#pragma once
// How the macOS services are reached: the simulated window server while a
// test has one installed, the real services on macOS, none elsewhere.

#include <string>

#include "os_bridge/quartz_binding.h"

namespace os_bridge::detail {

// libproc bound from "/usr/lib/libproc.dylib"; none when it cannot be.
LibProc* load_libproc();
// The `ps` program to start.
std::string ps_program();

#if defined(__APPLE__)
Quartz* real_quartz();
AppKit* real_appkit();
LibProc* real_libproc();
#endif

}  // namespace os_bridge::detail
