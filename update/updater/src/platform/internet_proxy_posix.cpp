#include "updater/system_proxy.h"

namespace updater {

// Here the proxy environment variables are the system's setting.
std::optional<InternetProxy> read_internet_proxy() { return std::nullopt; }

}  // namespace updater
