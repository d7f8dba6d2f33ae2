// Dispatch hooks of the books share of the controller, until they are built.
#include "hosting/hosting_controller.h"
#include "hosting/pending.h"

namespace frontdesk::hosting {

bool HostingController::_setting_auto_recover() { not_built("_setting_auto_recover"); }
Json HostingController::_setting_recover_minutes() { not_built("_setting_recover_minutes"); }

}  // namespace frontdesk::hosting
