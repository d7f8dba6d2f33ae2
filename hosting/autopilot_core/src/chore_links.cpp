// The runner links the shop and beast libraries and the town navigator's
// maker, installed at start-up; chores read them from their worker threads.

#include <mutex>
#include <utility>

#include "autopilot/chore_runners.h"
#include "autopilot/town_router.h"

namespace autopilot {

namespace {

template <class Link>
class Installed {
 public:
  Link swap(Link link) {
    std::lock_guard lock(mutex_);
    std::swap(link_, link);
    return link;
  }
  Link get() {
    std::lock_guard lock(mutex_);
    return link_;
  }

 private:
  std::mutex mutex_;
  Link link_;
};

// Function statics: a library may install its link from its own start-up code.
Installed<MerchantLink>& merchant() {
  static Installed<MerchantLink> slot;
  return slot;
}

Installed<RallyLink>& rally() {
  static Installed<RallyLink> slot;
  return slot;
}

Installed<TownRouterMaker>& town_router() {
  static Installed<TownRouterMaker> slot;
  return slot;
}

}  // namespace

MerchantLink set_merchant_link(MerchantLink link) { return merchant().swap(std::move(link)); }
MerchantLink merchant_link() { return merchant().get(); }
RallyLink set_rally_link(RallyLink link) { return rally().swap(std::move(link)); }
RallyLink rally_link() { return rally().get(); }
TownRouterMaker set_town_router_maker(TownRouterMaker maker) { return town_router().swap(std::move(maker)); }
TownRouterMaker town_router_maker() { return town_router().get(); }

}  // namespace autopilot
