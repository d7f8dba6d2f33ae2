#pragma once
// What the hosting page asks of its controller and of the coordinator that
// runs its loop and builds its view. The page's sources include this and not
// the controller, so the page compiles without the account contexts the
// controller keeps; every call here is one of the page's.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosting/account_view.h"
#include "hosting/controller_parts.h"
#include "hosting/page_values.h"

class QWidget;

namespace aegis_widget {
class ShieldRoot;
}

namespace frontdesk::hosting {

using Json = nlohmann::ordered_json;

class AccountScanDialog;
class HostingController;
class PageCoordinator;
struct DialogParts;
struct HostedEntry;
struct ScanDialogServices;
struct WindowRecord;

class PagePort {
 public:
  // The page of `coordinator`'s controller.
  explicit PagePort(std::shared_ptr<PageCoordinator> coordinator);
  // A new coordinator for a page of `controller`.
  static std::shared_ptr<PageCoordinator> coordinate(const BuiltController& controller);
  ~PagePort();
  PagePort(const PagePort&) = delete;
  PagePort& operator=(const PagePort&) = delete;

  const std::shared_ptr<HostingController>& controller() const { return controller_; }
  // The page's loop and the view it draws.
  PageCoordinator& coordinator() const { return *coordinator_; }

  // ---- the page's loop, hide and close
  bool& hidden();
  bool& closed();
  bool loop_armed() const;
  // Arms the next pass in 400 ms, unless hidden or without a scheduler.
  void arm_loop(std::function<void()> pass);
  // The page closes for good (the program's close).
  void close();
  void start_housekeeping();
  std::shared_ptr<const PageView> page_view() const;
  std::shared_ptr<const PageView> current_page_view();
  std::shared_ptr<const PageView> publish_page_view();
  void focus_account(const std::string& ckey);
  void stop_for_close();
  void restore_saved_windows();
  void record_error(const char* doing, std::exception_ptr error);
  void warn(const std::string& text, bool main_window);
  void log_line(std::string_view msg);
  void set_bear_groups_defined(std::function<bool()> defined);
  // What the page shows changed (its own state, say): drawn again on the next pass.
  void page_changed();

  // ---- the control bar
  void inspect_all();
  void toggle_hosting();
  // Runs a press that starts hosting work once another feature's start
  // checks have answered; at once when none run.
  void after_checks(std::function<void()> press);
  // The start's window check is running on its worker.
  bool preflight_busy() const;
  void toggle_pause();
  void stop();

  // ---- switches and their options; the readers want `state_guard` held
  std::recursive_mutex& state_guard() const;
  bool switch_on(std::string_view key) const;
  bool academy_exchange() const;
  const std::vector<std::string>& train_troops() const;
  bool intel_auto_claim() const;
  int autojoin_queues() const;
  // The saved queue count within its range; the shop-buy settings normalized.
  int autojoin_queues_in_range() const;
  Json shopbuy_config() const;
  void apply_switches(const std::vector<std::string>& keys, bool on);
  void set_call_troop(std::string_view label);
  void set_intel_auto_claim(bool enabled);
  std::vector<std::string> train_pick(std::string_view troop, const std::map<std::string, bool>& ticked,
                                      const std::function<void()>& refresh_notes);
  void shopbuy_saved(const Json& new_cfg, const Json& cur, const std::function<void()>& refresh_notes);
  Json shopbuy_stats();
  // `refresh_notes` runs after the change is pushed and before it is logged.
  int save_autojoin_queues(std::string_view choice, const std::function<void()>& refresh_notes);
  void flip_academy_exchange(const std::function<void()>& refresh_notes);
  void set_page_switches(const std::vector<std::string>& keys, bool on);
  std::string switch_note(std::string_view key);
  std::optional<std::string> switch_unavailable(std::string_view key) const;

  // ---- presets
  // Makes the shared preset store valid again (a new, normalised list).
  void ensure_presets_initialized();
  std::vector<std::string> preset_names() const;
  std::optional<Json> active_preset() const;
  void apply_preset_to_host(const Json& preset);
  bool select_preset_by_name(std::string_view name);
  std::string suggest_preset_name(std::string_view edit) const;
  PageNotice confirm_preset_edit(std::string_view edit, std::string_view text,
                                 const std::function<void(const Json& created)>& load_created,
                                 const std::function<void()>& show_change);
  static bool creates_preset(std::string_view edit);
  PageNotice delete_active_preset(const std::function<void()>& show_fallback);
  void assign_account_preset(std::string_view title, std::string_view preset_name);
  void assign_window_preset(long long hwnd, std::string_view preset_name);

  // ---- a row's pause and its window's role menu, by context key
  // The window and its menu's items; none for an account the table no longer lists.
  struct SwitchMenu {
    long long hwnd = 0;
    std::vector<SwitchMenuItem> items;
  };
  std::optional<SwitchMenu> switch_menu(std::string_view ckey);
  void request_switch(long long hwnd, const std::string& key);
  void toggle_engine_pause(std::string_view ckey);

  // ---- attack protection
  // The shared setting the page's control edits.
  std::shared_ptr<aegis_widget::ShieldRoot> shield_root() const;
  void shield_toggle(bool enabled);

  // ---- dialogs; `page` is their parent
  // The page's whole table render, which a saved account scan calls; it
  // joins every set of dialog services that has none of its own.
  void set_table_render(std::function<void()> render);
  void set_dialog_services(const ScanDialogServices& services);
  // What the dialogs reach of the controller.
  const DialogParts& dialog_parts();
  const ScanDialogServices& dialog_services();
  void open_window_choice(QWidget* page);
  AccountScanDialog* open_account_scan(QWidget* page, const WindowRecord& window, std::function<void()> on_saved);
  AccountScanDialog* open_account_scan(QWidget* page, const HostedEntry& account, std::function<void()> on_saved);
  // The first of `accounts`; the row's by context key (none when gone).
  AccountScanDialog* open_account_scan(QWidget* page, const std::vector<HostedEntry>& accounts);
  AccountScanDialog* open_account_scan(QWidget* page, std::string_view ckey);
  void open_task_exceptions(QWidget* page, const std::string& title);

 private:
  std::shared_ptr<HostingController> controller_;
  ControllerParts parts_;  // the page controller's, for the commands below
  std::shared_ptr<PageCoordinator> coordinator_;
  std::unique_ptr<ScanDialogServices> dialog_services_;
  std::unique_ptr<DialogParts> dialog_parts_;
  std::function<void()> table_render_;
};

}  // namespace frontdesk::hosting
