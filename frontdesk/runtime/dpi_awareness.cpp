#include "runtime/dpi_awareness.h"

#include "os_bridge/platform.h"
#include "os_bridge/win32_binding.h"

namespace frontdesk {

void declare_dpi_awareness() {
  if (!os_bridge::is_win()) return;
  try {
    const os_bridge::Win32Binding* w = os_bridge::_w32();
    if (!w || !w->user32) return;
    if (w->user32->SetProcessDpiAwareness(os_bridge::wt::process_per_monitor_dpi_aware)) return;
    w->user32->SetProcessDPIAware();
  } catch (...) {
    // Without a desktop binding there is nothing to declare.
  }
}

}  // namespace frontdesk
