// Services of the other hosting shares that the page calls before they are
// built. Each is replaced by its owner's own; until then a call that needs
// real work says so, and the few that have an obvious empty answer give it.
#include <algorithm>

#include "hosting/hosting_controller.h"
#include "hosting/pending.h"

namespace frontdesk::hosting {

// Outside concurrent mode there are no windowless engines.
std::vector<HostingController*> HostingController::_live_engines() { return {}; }
void HostingController::_stop_disabled_session() { not_built("_stop_disabled_session"); }
void HostingController::_wake_enabled_switches(HostingController&, const std::vector<std::string>&) {
  not_built("_wake_enabled_switches");
}
void HostingController::_apply_switches(const std::vector<std::string>&, bool) { not_built("_apply_switches"); }
void HostingController::_sync_engine_options() { not_built("_sync_engine_options"); }
void HostingController::_toggle_switch(std::string_view, bool) { not_built("_toggle_switch"); }
void HostingController::_set_call_troop(std::string_view) { not_built("_set_call_troop"); }
void HostingController::_set_intel_auto_claim(bool) { not_built("_set_intel_auto_claim"); }
void HostingController::_on_train_pick(std::string_view, const std::vector<std::string>&) {
  not_built("_on_train_pick");
}

void HostingController::_toggle_hosting() { not_built("_toggle_hosting"); }
void HostingController::_stop() { not_built("_stop"); }
bool HostingController::_start_inspect() { not_built("_start (inspect_only)"); }
void HostingController::_toggle_pause() { not_built("_toggle_pause"); }

std::string HostingController::_train_summary() const {
  std::lock_guard guard(_state_guard());
  std::string out;
  for (const auto& choice : TRAIN_CHOICES) {
    if (std::find(host_train_troops.begin(), host_train_troops.end(), choice.troop) == host_train_troops.end())
      continue;
    if (!out.empty()) out += "、";
    out += choice.label;
  }
  return out;
}

void HostingController::_start_guard_watch() { not_built("_start_guard_watch"); }
std::vector<std::pair<std::string, double>> HostingController::_standby_alarms(double) { not_built("_standby_alarms"); }

std::vector<AccountEntry> HostingController::_account_table_entries() { not_built("_account_table_entries"); }
// Without engines the table's own entry is the one that is hosted.
AccountEntry HostingController::_exception_account(const AccountEntry& entry) { return entry; }

}  // namespace frontdesk::hosting
