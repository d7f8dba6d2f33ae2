#include "borough_route/router_link.h"

#include <memory>
#include <utility>

#include "autopilot/town_router.h"
#include "borough_route/borough_router.h"

namespace borough_route {

void install_town_router() {
  autopilot::set_town_router_maker([](autopilot::TownRouterHooks hooks) -> std::unique_ptr<autopilot::TownRouter> {
    return std::make_unique<BoroughRouter>(std::move(hooks));
  });
}

}  // namespace borough_route
