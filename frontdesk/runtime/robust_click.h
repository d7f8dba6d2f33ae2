#pragma once
// One left click at an absolute screen point that the emulator's touch layer
// takes as one tap: the hardware path first, the input service when that is
// refused or fails. Each failure is said through `log`.

#include <functional>
#include <string>

#include "runtime/input_automation.h"

namespace frontdesk {

// The input service without its own pause for a scope: the pause would
// lengthen a press. It is put back on every way out.
class NoServicePause {
 public:
  explicit NoServicePause(InputAutomation& service) : service_(service), pause_(service.PAUSE) { service.PAUSE = 0.0; }
  ~NoServicePause() { service_.PAUSE = pause_; }
  NoServicePause(const NoServicePause&) = delete;
  NoServicePause& operator=(const NoServicePause&) = delete;

 private:
  InputAutomation& service_;
  double pause_;
};

// True when a click was sent; false, after its error line, when both paths
// failed. `settle` is the hardware path's pause after the release.
bool robust_click(int x, int y, double hold, double settle, const std::function<void(const std::string&)>& log);

}  // namespace frontdesk
