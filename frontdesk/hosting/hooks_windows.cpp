// Dispatch hooks of the windows share of the controller, until they are built.
#include "hosting/hosting_controller.h"
#include "hosting/pending.h"

namespace frontdesk::hosting {

bool HostingController::_task_enabled(std::string_view, const AccountEntry*) { not_built("_task_enabled"); }
std::set<std::string> HostingController::_skipped_tasks() { not_built("_skipped_tasks"); }

}  // namespace frontdesk::hosting
