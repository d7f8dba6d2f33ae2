#include "hosting/hosting_controller.h"

#include <stdexcept>

namespace frontdesk::hosting {

namespace {

// The hooks the hosting subsystems fill in; a call before then is a bug in
// the caller, reported as such rather than answered with a made-up value.
[[noreturn]] void not_built(const char* hook) {
  throw std::logic_error(std::string("HostingController::") + hook + " is not built yet");
}

}  // namespace

Json HostingController::_default_shopbuy_config() {
  Json c = Json::object();
  c["buy_teleport"] = true;
  c["buy_commander_exp"] = false;
  c["diamond_refresh_tier"] = 0;
  return c;
}

std::optional<std::string_view> task_label(std::string_view key) {
  for (const auto& row : TASKS) {
    if (row.key == key) return row.label;
  }
  return std::nullopt;
}

std::string HostingController::_ckey(const AccountEntry&) const { not_built("_ckey"); }
bool HostingController::_task_enabled(std::string_view, const AccountEntry*) { not_built("_task_enabled"); }
bool HostingController::_is_offline(const AccountEntry&) { not_built("_is_offline"); }
bool HostingController::_title_paused(const AccountEntry&) { not_built("_title_paused"); }
bool HostingController::_session_running() const { not_built("_session_running"); }
void HostingController::_on_account_activated() { not_built("_on_account_activated"); }
void HostingController::_save_account_context() { not_built("_save_account_context"); }
bool HostingController::_start(std::string_view, bool) { not_built("_start"); }
bool HostingController::_schedule_bear(const std::vector<AccountEntry>&, double) { not_built("_schedule_bear"); }
std::optional<int> HostingController::_take_manual_switch(double) { not_built("_take_manual_switch"); }
std::set<std::string> HostingController::_skipped_tasks() { not_built("_skipped_tasks"); }
bool HostingController::_window_free(const AccountEntry&, double) { not_built("_window_free"); }
void HostingController::log(std::string_view) { not_built("log"); }
void HostingController::on_state(std::string_view, std::string_view) { not_built("on_state"); }
rota_engine::FeatureRoot HostingController::_parent_root() { not_built("_parent_root"); }
bool HostingController::_setting_auto_recover() { not_built("_setting_auto_recover"); }
Json HostingController::_setting_recover_minutes() { not_built("_setting_recover_minutes"); }
Json HostingController::_effective_options(const AccountEntry*) { not_built("_effective_options"); }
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
