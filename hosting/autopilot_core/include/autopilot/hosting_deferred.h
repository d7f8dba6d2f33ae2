#pragma once
// An action asks to be run again later; not a failure. The run turns it into
// a retry time.

#include <stdexcept>
#include <string>

namespace autopilot {

class HostingDeferred : public std::runtime_error {
 public:
  explicit HostingDeferred(const std::string& message, double delay = 30.0)
      : std::runtime_error(message), delay(delay) {}
  double delay;  // seconds until the action may be retried
};

}  // namespace autopilot
