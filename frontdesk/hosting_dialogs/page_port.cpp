#include "hosting_dialogs/page_port.h"

#include "hosting/feature_readiness.h"
#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "hosting_dialogs/dialog_parts.h"
#include "hosting_dialogs/task_exceptions_dialog.h"
#include "hosting_dialogs/window_choice_dialog.h"
#include "look/ui_jobs.h"
#include "rota_engine/feature_checks.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

PagePort::PagePort(std::shared_ptr<PageCoordinator> coordinator)
    : controller_(coordinator->shared_page()),
      parts_(coordinator->page_parts()),
      coordinator_(std::move(coordinator)) {}
PagePort::~PagePort() = default;

std::shared_ptr<PageCoordinator> PagePort::coordinate(const BuiltController& controller) {
  return std::make_shared<PageCoordinator>(controller);
}

bool& PagePort::hidden() { return coordinator_->hidden; }
bool& PagePort::closed() { return controller_->_closed; }
bool PagePort::loop_armed() const { return coordinator_->paint_armed(); }
void PagePort::arm_loop(std::function<void()> pass) { coordinator_->arm_paint(std::move(pass)); }
void PagePort::close() { coordinator_->close(); }

void PagePort::start_housekeeping() { coordinator_->start_housekeeping(); }
std::shared_ptr<const PageView> PagePort::page_view() const { return coordinator_->page_view(); }
std::shared_ptr<const PageView> PagePort::current_page_view() { return coordinator_->current_page_view(); }
std::shared_ptr<const PageView> PagePort::publish_page_view() { return coordinator_->publish_page_view(); }
void PagePort::focus_account(const std::string& ckey) { coordinator_->focus_account(ckey); }
void PagePort::stop_for_close() { coordinator_->stop_for_close(); }
void PagePort::restore_saved_windows() { parts_.roster._restore_saved_windows(); }

void PagePort::record_error(const char* doing, std::exception_ptr error) {
  if (controller_->services.record_error) controller_->services.record_error(doing, std::move(error));
}

void PagePort::warn(const std::string& text, bool main_window) {
  if (controller_->services.warn) controller_->services.warn(text, main_window);
}

void PagePort::log_line(std::string_view msg) { controller_->log_line(msg); }
void PagePort::set_bear_groups_defined(std::function<bool()> defined) {
  coordinator_->bear_groups_defined = std::move(defined);
}

void PagePort::page_changed() { controller_->kernel().changed(); }

void PagePort::inspect_all() { controller_->start_session(autopilot::Mode::all, false, true); }
void PagePort::toggle_hosting() { controller_->_toggle_hosting(); }
void PagePort::after_checks(std::function<void()> press) {
  if (!controller_->services.after_checks) return press();
  controller_->services.after_checks(std::move(press));
}
bool PagePort::preflight_busy() const { return coordinator_->pool.preflight_busy(); }
void PagePort::toggle_pause() { parts_.pause._toggle_pause(); }
void PagePort::stop() { controller_->_stop(); }

std::recursive_mutex& PagePort::state_guard() const { return controller_->kernel().lock(); }
bool PagePort::switch_on(std::string_view key) const { return controller_->host_switch_on(key); }
bool PagePort::academy_exchange() const { return controller_->kernel().options.academy_exchange; }
const std::vector<std::string>& PagePort::train_troops() const { return controller_->kernel().options.train_troops; }
bool PagePort::intel_auto_claim() const { return controller_->kernel().options.intel_auto_claim; }
int PagePort::autojoin_queues() const { return controller_->kernel().options.autojoin_queues; }
int PagePort::autojoin_queues_in_range() const {
  return queues_within_range(Json(controller_->kernel().options.autojoin_queues));
}
Json PagePort::shopbuy_config() const { return normalize_shopbuy_config(controller_->kernel().options.shopbuy_config); }

void PagePort::apply_switches(const std::vector<std::string>& keys, bool on) { controller_->_apply_switches(keys, on); }
void PagePort::set_call_troop(std::string_view label) { controller_->_set_call_troop(label); }
void PagePort::set_intel_auto_claim(bool enabled) { controller_->_set_intel_auto_claim(enabled); }
std::vector<std::string> PagePort::train_pick(std::string_view troop, const std::map<std::string, bool>& ticked,
                                              const std::function<void()>& refresh_notes) {
  return parts_.page_options._on_train_pick(troop, ticked, refresh_notes);
}
void PagePort::shopbuy_saved(const Json& new_cfg, const Json& cur, const std::function<void()>& refresh_notes) {
  parts_.page_options._on_shopbuy_saved(new_cfg, cur, refresh_notes);
}
Json PagePort::shopbuy_stats() { return parts_.page_options._current_shopbuy_stats(); }
int PagePort::save_autojoin_queues(std::string_view choice, const std::function<void()>& refresh_notes) {
  return parts_.page_options._save_autojoin_queues(choice, refresh_notes);
}
void PagePort::flip_academy_exchange(const std::function<void()>& refresh_notes) {
  parts_.page_options._flip_academy_exchange(refresh_notes);
}
void PagePort::set_page_switches(const std::vector<std::string>& keys, bool on) {
  parts_.page_options._set_page_switches(keys, on);
}
std::string PagePort::switch_note(std::string_view key) { return parts_.page_options._switch_note(key); }
std::optional<std::string> PagePort::switch_unavailable(std::string_view key) const {
  return hosting::switch_unavailable(key, controller_->services);
}

std::vector<std::string> PagePort::preset_names() const { return parts_.binding.preset_names(); }
void PagePort::ensure_presets_initialized() { parts_.binding._ensure_presets_initialized(); }
std::optional<Json> PagePort::active_preset() const { return parts_.binding._active_preset(); }
void PagePort::apply_preset_to_host(const Json& preset) { parts_.binding._apply_preset_to_host(preset); }
bool PagePort::select_preset_by_name(std::string_view name) { return parts_.binding._select_preset_by_name(name); }
std::string PagePort::suggest_preset_name(std::string_view edit) const {
  return parts_.binding._suggest_preset_name(edit);
}
PageNotice PagePort::confirm_preset_edit(std::string_view edit, std::string_view text,
                                         const std::function<void(const Json& created)>& load_created,
                                         const std::function<void()>& show_change) {
  return parts_.binding._confirm_preset_edit(edit, text, load_created, show_change);
}
bool PagePort::creates_preset(std::string_view edit) { return PresetBinding::creates_preset(edit); }
PageNotice PagePort::delete_active_preset(const std::function<void()>& show_fallback) {
  return parts_.binding._delete_active_preset(show_fallback);
}
void PagePort::assign_account_preset(std::string_view title, std::string_view preset_name) {
  parts_.binding._assign_account_preset(title, preset_name);
}
void PagePort::assign_window_preset(long long hwnd, std::string_view preset_name) {
  parts_.binding._assign_window_preset(hwnd, preset_name);
}

std::optional<PagePort::SwitchMenu> PagePort::switch_menu(std::string_view ckey) {
  const auto first = coordinator_->page_entry(ckey);
  if (!first) return std::nullopt;
  return SwitchMenu{first->entry.hwnd, parts_.pause._switch_menu_items(first->entry)};
}

void PagePort::request_switch(long long hwnd, const std::string& key) { parts_.pause._request_switch(hwnd, key); }

void PagePort::toggle_engine_pause(std::string_view ckey) {
  if (const auto entry = coordinator_->page_entry(ckey)) parts_.pause._toggle_engine_pause(display_title(entry->entry));
}

std::shared_ptr<aegis_widget::ShieldRoot> PagePort::shield_root() const {
  return shield_root_of(controller_->kernel().presets);
}

void PagePort::shield_toggle(bool enabled) { controller_->_on_shield_toggle(enabled); }

void PagePort::set_table_render(std::function<void()> render) {
  table_render_ = std::move(render);
  if (dialog_services_ && !dialog_services_->render_table) dialog_services_->render_table = table_render_;
}

void PagePort::set_dialog_services(const ScanDialogServices& services) {
  dialog_services_ = std::make_unique<ScanDialogServices>(services);
  if (!dialog_services_->render_table) dialog_services_->render_table = table_render_;
}

const DialogParts& PagePort::dialog_parts() {
  if (!dialog_parts_) dialog_parts_ = std::make_unique<DialogParts>(DialogParts::of({controller_, parts_}));
  return *dialog_parts_;
}

const ScanDialogServices& PagePort::dialog_services() {
  if (!dialog_services_) {
    std::weak_ptr<HostingController> ctl = controller_;
    dialog_services_ = std::make_unique<ScanDialogServices>(
        controller_scan_services(dialog_parts().services, look::main_jobs(), [ctl] {
          auto c = ctl.lock();
          if (!c) return false;
          const rota_engine::FeatureRoot root = c->feature_root();
          return rota_engine::standalone_mode(root).has_value() || rota_engine::hosting_busy(root);
        }));
    dialog_services_->render_table = table_render_;
  }
  return *dialog_services_;
}

void PagePort::open_window_choice(QWidget* page) {
  hosting::open_window_choice(dialog_parts(), page, dialog_services());
}

AccountScanDialog* PagePort::open_account_scan(QWidget* page, const WindowRecord& window,
                                               std::function<void()> on_saved) {
  auto* dlg = new AccountScanDialog(dialog_parts(), page, window, std::move(on_saved), dialog_services());
  ui_kit::show_dialog(dlg);
  return dlg;
}

AccountScanDialog* PagePort::open_account_scan(QWidget* page, const HostedEntry& account,
                                               std::function<void()> on_saved) {
  return open_account_scan(page, window_of(account), std::move(on_saved));
}

AccountScanDialog* PagePort::open_account_scan(QWidget* page, const std::vector<HostedEntry>& accounts) {
  return open_account_scan(page, accounts.front(), {});
}

AccountScanDialog* PagePort::open_account_scan(QWidget* page, std::string_view ckey) {
  const auto first = coordinator_->page_entry(ckey);
  return first ? open_account_scan(page, *first, {}) : nullptr;
}

void PagePort::open_task_exceptions(QWidget* page, const std::string& title) {
  const auto& services = dialog_services();
  hosting::open_task_exceptions(dialog_parts(), page, title, [page, &services](const QString& t, const QString& text) {
    if (services.inform) services.inform(page, t, text);
  });
}

}  // namespace frontdesk::hosting
