#pragma once

#include "os_bridge/win32_binding.h"

namespace os_bridge::detail {

// The build's own: the user32/kernel32 calls on Windows
// (system/win32_real.cpp), none elsewhere (system/win32_absent.cpp).
const Win32Binding* system_w32();

}  // namespace os_bridge::detail
