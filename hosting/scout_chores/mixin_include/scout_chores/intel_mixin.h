#pragma once
// The intel chores of the hosting session (intel map, quick intel, home stamina).

#include "autopilot/session.h"

namespace scout_chores {

class HostingIntelMixin : public virtual autopilot::SessionCore {
 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit HostingIntelMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace scout_chores
