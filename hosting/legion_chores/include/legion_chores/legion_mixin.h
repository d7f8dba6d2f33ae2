#pragma once
// The troop and journey chores of the hosting session (training, war call, snow journey, pet treasure).

#include "autopilot/session.h"

namespace legion_chores {

class LegionChoresMixin : public virtual autopilot::SessionCore {
 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit LegionChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace legion_chores
