// Stand-ins for services of the other hosting shares that the books use
// before those exist; a controller without engines, session or settings.
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

std::vector<HostingController*> HostingController::_live_engines() { return {}; }
std::vector<HostingController*> HostingController::_live_engines_threadsafe() { return {}; }
HostingController* HostingController::_engine_for(std::string_view) { return nullptr; }
double HostingController::_interval_sec() { return 600.0; }
std::shared_ptr<autopilot::SessionCore> HostingController::_host_session() const { return nullptr; }
Json HostingController::_shield_settings() { return Json{{"enabled", false}, {"interval", 2}}; }
std::string HostingController::_task_key_for_mode(std::string_view mode) {
  if (mode == "claim") return "explore";
  if (mode == "bear_prep") return "bear";
  return std::string(mode);
}

}  // namespace frontdesk::hosting
