#include "hosting/keep_awake.h"

#include "os_bridge/keep_awake.h"

namespace frontdesk::hosting {

void KeepAwake::_keep_awake(bool busy, double now) {
  // Engines that wound down after the stop leave nothing to keep awake for.
  if (!busy) {
    release_on_owner_thread();
    return;
  }
  if (now < at_) return;
  at_ = now + KEEP_AWAKE_EVERY;
  requested_ = true;
  thread_ = std::this_thread::get_id();
  if (keep_fn)
    keep_fn();
  else
    os_bridge::keep_system_awake();
}

void KeepAwake::_release_keep_awake() {
  if (!requested_) return;
  requested_ = false;
  at_ = 0;
  if (release_fn)
    release_fn();
  else
    os_bridge::release_system_awake();
}

void KeepAwake::release_on_owner_thread() {
  if (requested_ && std::this_thread::get_id() == thread_) _release_keep_awake();
}

}  // namespace frontdesk::hosting
