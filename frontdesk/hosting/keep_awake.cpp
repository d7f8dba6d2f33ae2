#include "hosting/keep_awake.h"

#include "os_bridge/keep_awake.h"

namespace frontdesk::hosting {

void KeepAwake::_keep_awake(bool busy, double now) {
  if (!busy || now < at_) return;
  at_ = now + KEEP_AWAKE_EVERY;
  if (keep_fn)
    keep_fn();
  else
    os_bridge::keep_system_awake();
}

}  // namespace frontdesk::hosting
