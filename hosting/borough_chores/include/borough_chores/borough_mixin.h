#pragma once
// The town chores of the hosting session (crystal lab, academy, arena, town claims).

#include "autopilot/session.h"

namespace borough_chores {

class BoroughChoresMixin : public virtual autopilot::SessionCore {
 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit BoroughChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace borough_chores
