// Placeholders for services other parts of the controller build; each
// call is a bug until its owner replaces it.
#include "hosting/hosting_controller.h"
#include "hosting/pending.h"
#include "hosting_page/hosting_window.h"

namespace frontdesk::hosting {

void HostingController::on_profile(const ProfileRecord&) { not_built("on_profile"); }
void HostingController::on_resources(const std::vector<autopilot::ResourceRecord>&) { not_built("on_resources"); }
void HostingController::on_queues(const std::optional<autopilot::QueueItems>&, const autopilot::QueueItems&,
                                  const autopilot::QueueCoverage&) {
  not_built("on_queues");
}
void HostingController::on_progress(const nlohmann::json&) { not_built("on_progress"); }
void HostingController::on_tasks(const nlohmann::json&) { not_built("on_tasks"); }
void HostingController::on_claim(const autopilot::ClaimRecord&) { not_built("on_claim"); }
void HostingController::_record_task_timing(const std::string&, const std::string&, double) {
  not_built("_record_task_timing");
}
double HostingController::_record_task_result(const std::string&, const std::string&, bool) {
  not_built("_record_task_result");
}
void HostingController::_persist_daily_state() { not_built("_persist_daily_state"); }
std::vector<std::string> HostingController::_planned_tasks() { not_built("_planned_tasks"); }
void HostingController::_summarize_daily_tasks(const diurnal_board::DailyTaskItems&) {
  not_built("_summarize_daily_tasks");
}
void HostingController::_drop_expired_item_deadlines() { not_built("_drop_expired_item_deadlines"); }
double HostingController::_next_boundary(double, const std::vector<double>&, double) { not_built("_next_boundary"); }
void HostingController::_finish_beast(HostedSession&, const std::optional<rota_engine::SlotKey>&) {
  not_built("_finish_beast");
}
void HostingController::_recheck_musk_after_mining(const std::shared_ptr<HostingMiner>&) {
  not_built("_recheck_musk_after_mining");
}
bool HostingController::_beast_reserves_mining(std::optional<double>) { not_built("_beast_reserves_mining"); }
bool HostingController::_intel_blocks_mining() { not_built("_intel_blocks_mining"); }
int HostingController::_bear_reserve() { not_built("_bear_reserve"); }
int HostingController::_beast_need() { not_built("_beast_need"); }
std::optional<int> HostingController::_fire_crystal_level() { not_built("_fire_crystal_level"); }
std::optional<std::string> HostingController::_get_persisted_donate_tech() { not_built("_get_persisted_donate_tech"); }
void HostingController::_set_persisted_donate_tech(const Json&) { not_built("_set_persisted_donate_tech"); }
void HostingController::_on_roles_found(const AccountEntry&, const RoleList&) { not_built("_on_roles_found"); }
void HostingController::_remember_home(HostedSession&) { not_built("_remember_home"); }
void HostingController::_kick_shield_schedule() { not_built("_kick_shield_schedule"); }
void HostingController::_start_guard_watch() { not_built("_start_guard_watch"); }
Json HostingController::_mining_settings(const AccountEntry&) { not_built("_mining_settings"); }
void HostingController::_log_for_window(const std::string&, const std::string&) { not_built("_log_for_window"); }
void HostingController::_keep_awake() { not_built("_keep_awake"); }
std::optional<Json> HostingController::_bear_slot_running() { not_built("_bear_slot_running"); }
void HostingController::_finish_identity_mode(const std::string&, HostedSession&) {
  not_built("_finish_identity_mode");
}
void HostingController::_finish_shield(HostedSession&) { not_built("_finish_shield"); }
std::string HostingController::_next_text() { not_built("_next_text"); }
void HostingController::_set_online(const AccountEntry&) { not_built("_set_online"); }
void HostingController::_record_shopbuy_result(const Json&, const std::optional<rota_engine::SlotKey>&) {
  not_built("_record_shopbuy_result");
}
void HostingController::_refresh_switch_notes() { not_built("_refresh_switch_notes"); }
std::optional<Json> HostingController::_save_active_preset_from_ui() { not_built("_save_active_preset_from_ui"); }
void HostingController::_sync_preset_to_engines(const std::string&, bool) { not_built("_sync_preset_to_engines"); }
void HostingController::_apply_role_changes() { not_built("_apply_role_changes"); }

// The page's renderers; drawing nothing is all the loop needs until they exist.
void HostingWindow::_render_account_table() {}
void HostingWindow::_render_logs() {}

std::string HostingController::_task_key_for_mode(std::string_view mode) {
  if (mode == "claim") return "explore";
  if (mode == "bear_prep") return "bear";
  return std::string(mode);
}

}  // namespace frontdesk::hosting
