#pragma once
// A hook that is not built yet: a call is a bug in the caller, reported as
// such rather than answered with a made-up value.
#include <stdexcept>
#include <string>

namespace frontdesk::hosting {

[[noreturn]] inline void not_built(const char* hook) {
  throw std::logic_error(std::string("HostingController::") + hook + " is not built yet");
}

}  // namespace frontdesk::hosting
