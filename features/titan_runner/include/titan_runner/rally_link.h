#pragma once
// Puts this library's rally runner behind the hosting session's daily beast
// chore (autopilot::set_rally_link).

namespace titan_runner {

void install_rally_link();

}  // namespace titan_runner
