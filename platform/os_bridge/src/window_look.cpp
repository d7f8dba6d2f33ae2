#include "os_bridge/window_look.h"

#include <atomic>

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

}  // namespace os_bridge
