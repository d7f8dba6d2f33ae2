#include "../vc_runtime.h"

namespace familiar_reforge::detail {

bool system_loads_library(const std::string&) { return true; }

}  // namespace familiar_reforge::detail
