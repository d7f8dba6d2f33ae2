// Dispatch hooks of the engines share of the controller that are not built yet.
#include "hosting/hosting_controller.h"
#include "hosting/pending.h"

namespace frontdesk::hosting {

bool HostingController::_window_free(const AccountEntry&, double) { not_built("_window_free"); }

}  // namespace frontdesk::hosting
