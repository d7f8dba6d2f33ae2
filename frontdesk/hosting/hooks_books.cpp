// The main window's recovery settings as the dispatch policy reads them.
#include "common/json_values.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

bool HostingController::_setting_auto_recover() {
  return services.setting && common::json_truthy(services.setting("hosting_auto_recover"));
}

Json HostingController::_setting_recover_minutes() {
  return services.setting ? services.setting("hosting_recover_minutes") : Json();
}

}  // namespace frontdesk::hosting
