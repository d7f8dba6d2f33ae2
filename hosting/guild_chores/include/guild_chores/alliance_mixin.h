#pragma once
// The alliance chores of the hosting session (chests, incentive, donation).

#include "autopilot/session.h"

namespace guild_chores {

class HostingAllianceMixin : public virtual autopilot::SessionCore {
 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit HostingAllianceMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace guild_chores
