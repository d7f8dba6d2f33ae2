// No macOS services of the build's own: the macOS branches run only over an
// installed simulation here.
#include "mac_services.h"

namespace os_bridge::detail {

MacSystem* system_mac() { return nullptr; }

}  // namespace os_bridge::detail
