// Dispatch hooks of the books share of the controller, until they are built.
#include "hosting/hosting_controller.h"
#include "hosting/pending.h"

namespace frontdesk::hosting {

bool HostingController::_title_paused(const AccountEntry&) { not_built("_title_paused"); }
bool HostingController::_schedule_bear(const std::vector<AccountEntry>&, double) { not_built("_schedule_bear"); }
std::optional<int> HostingController::_take_manual_switch(double) { not_built("_take_manual_switch"); }
void HostingController::on_state(std::string_view, std::string_view) { not_built("on_state"); }
bool HostingController::_setting_auto_recover() { not_built("_setting_auto_recover"); }
Json HostingController::_setting_recover_minutes() { not_built("_setting_recover_minutes"); }
bool HostingController::_sidebar_gone(std::string_view) { not_built("_sidebar_gone"); }
bool HostingController::_stamina_blocked(double) { not_built("_stamina_blocked"); }
void HostingController::_stamina_release() { not_built("_stamina_release"); }
bool HostingController::_companion_due(double) { not_built("_companion_due"); }
bool HostingController::_beast_due(double) { not_built("_beast_due"); }
bool HostingController::_lab_applicable() { not_built("_lab_applicable"); }
bool HostingController::_countdown_recheck_due() { not_built("_countdown_recheck_due"); }
bool HostingController::_sidebar_scan_due(double) { not_built("_sidebar_scan_due"); }
void HostingController::_note_standby(double) { not_built("_note_standby"); }

}  // namespace frontdesk::hosting
