// No compositor calls of the build's own off Windows.
#include "os_bridge/window_look.h"

namespace os_bridge::detail {

WindowLookApi* system_window_look() { return nullptr; }

}  // namespace os_bridge::detail
