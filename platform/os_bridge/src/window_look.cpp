#include "os_bridge/window_look.h"

#include <exception>

#include "common/trace.h"
#include "os_bridge/platform.h"
#include "os_bridge/quartz_binding.h"

namespace os_bridge {

namespace detail {
WindowLookApi* system_window_look();
}

WindowLookApi* window_look_api() { return detail::system_window_look(); }

void _enable_macos_dark_aqua() {
  if (!is_mac()) return;
  try {
    if (!detail::bind_appkit().useDarkAquaAppearance()) VEXO_TRACE("dark appearance", "AppKit has no dark Aqua");
  } catch (const std::exception& e) {
    VEXO_TRACE("dark appearance", e.what());
  }
}

}  // namespace os_bridge
