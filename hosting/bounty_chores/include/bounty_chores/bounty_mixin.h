#pragma once
// The gift and supply chores of the hosting session.

#include "autopilot/session.h"

namespace bounty_chores {

class BountyChoresMixin : public virtual autopilot::SessionCore {
 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit BountyChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace bounty_chores
