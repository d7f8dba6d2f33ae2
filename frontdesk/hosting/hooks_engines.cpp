// Dispatch hooks of the engines share of the controller, until they are built.
#include "hosting/hosting_controller.h"
#include "hosting/pending.h"

namespace frontdesk::hosting {

bool HostingController::_start(std::string_view, bool) { not_built("_start"); }
bool HostingController::_window_free(const AccountEntry&, double) { not_built("_window_free"); }
rota_engine::FeatureRoot HostingController::_parent_root() { not_built("_parent_root"); }

}  // namespace frontdesk::hosting
