#pragma once
// The hosting page: one widget that owns one hosting controller and renders
// it. Everything without widgets stays in the controller.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "hosting/hosting_controller.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "ui_kit/status_strip.h"

class QPushButton;

namespace frontdesk::hosting {

class HostingWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HostingWindow(std::shared_ptr<HostingController> controller, QWidget* parent = nullptr);
  ~HostingWindow() override;

  HostingController& controller() { return *controller_; }

  // ==== page layout, preset panel, switch list, option menus, dialogs (page) ====
  // ==== end of page layout ====

  // ==== page tick, hide, reopen and close, feature switch changes (engines) ====
  // ==== end of page tick ====

  // ==== window choice, task exceptions and scan openers, status strip (windows) ====
  // What the dialogs reach outside the controller; the program's by default.
  void set_dialog_services(ScanDialogServices services) { dialog_services_ = std::move(services); }
  const ScanDialogServices& dialog_services();
  // `btn_refresh_accounts`'s command.
  void _refresh_account_list();
  // "统一账号扫描窗：选游戏 App → 一键遍历扫描子账号 → 勾选账号并保存配置。"
  AccountScanDialog* _open_account_scan_dialog(const WindowRecord& window, std::function<void()> on_saved = {});
  AccountScanDialog* _open_account_scan_dialog(const HostedEntry& account, std::function<void()> on_saved = {});
  void _open_roles_dialog(const HostedEntry& account) { _open_account_scan_dialog(account); }
  void _open_apps_dialog(const WindowRecord& window, std::function<void()> on_saved = {}) {
    _open_account_scan_dialog(window, std::move(on_saved));
  }
  void _open_roles_for(const std::vector<HostedEntry>& accounts) { _open_account_scan_dialog(accounts.front()); }
  void _open_task_exceptions(const std::string& title);
  // The row and detail-panel button that opens an account's task exceptions.
  QPushButton* make_task_exceptions_button(QWidget* parent, const std::string& title);
  // Set by the page construction; none on a page without the strip.
  ui_kit::StatusStrip* _status_strip = nullptr;
  void _render_status_strip(const std::vector<std::pair<std::string, JobRecord>>& jobs,
                            const std::vector<HostingController*>& engines);

 private:
  std::optional<ScanDialogServices> dialog_services_;

 public:
  // ==== end of window choice openers ====

 private:
  std::shared_ptr<HostingController> controller_;
};

}  // namespace frontdesk::hosting
