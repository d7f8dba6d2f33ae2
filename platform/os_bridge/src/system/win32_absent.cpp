// No Win32 of the build's own: the Windows branches run only over an
// installed simulated desktop here.
#include "win32_system.h"

namespace os_bridge::detail {

const Win32Binding* system_w32() { return nullptr; }

}  // namespace os_bridge::detail
