// Placeholder until the account status scan lands.
#include <stdexcept>

#include "autopilot/session.h"

namespace autopilot {

common::TaskResult SessionCore::_scan_account() { throw std::logic_error("账号状态扫描尚未接入"); }

}  // namespace autopilot
