// Placeholder until the auto shield lands.
#include <stdexcept>

#include "autopilot/session.h"

namespace autopilot {

common::TaskResult SessionCore::auto_shield(const ShieldOptions&) { throw std::logic_error("自动开罩尚未接入"); }

}  // namespace autopilot
