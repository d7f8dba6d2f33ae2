#include "os_bridge/window_look.h"

#include <atomic>
#include <exception>

#include "common/trace.h"
#include "os_bridge/platform.h"
#include "os_bridge/quartz_binding.h"

namespace os_bridge {

namespace detail {
WindowLookApi* system_window_look();
}

namespace {
std::atomic<WindowLookApi*> INSTALLED{nullptr};
}

WindowLookApi* window_look_api() {
  if (WindowLookApi* api = INSTALLED.load()) return api;
  return detail::system_window_look();
}

void install_window_look_api(WindowLookApi* api) { INSTALLED.store(api); }

void _enable_macos_dark_aqua() {
  if (!is_mac()) return;
  try {
    if (!detail::bind_appkit().useDarkAquaAppearance()) VEXO_TRACE("dark appearance", "AppKit has no dark Aqua");
  } catch (const std::exception& e) {
    VEXO_TRACE("dark appearance", e.what());
  }
}

}  // namespace os_bridge
