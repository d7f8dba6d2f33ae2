#pragma once
// Puts this library's navigator behind the hosting session's entry into town
// buildings (autopilot::set_town_router_maker).

namespace borough_route {

void install_town_router();

}  // namespace borough_route
