// The hosting page's openers of the window choice, the account scan and the
// task exceptions, and its status strip.
#include <QMessageBox>
#include <QPushButton>

#include "hosting_dialogs/task_exceptions_dialog.h"
#include "hosting_dialogs/window_choice_dialog.h"
#include "hosting_page/hosting_window.h"
#include "rota_engine/feature_checks.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"

namespace frontdesk::hosting {

const ScanDialogServices& HostingWindow::dialog_services() {
  if (!dialog_services_) {
    std::weak_ptr<HostingController> ctl = controller_;
    dialog_services_ = controller_scan_services(ctl, look::main_jobs(), [ctl] {
      auto c = ctl.lock();
      if (!c) return false;
      const rota_engine::FeatureRoot root = c->feature_root();
      return rota_engine::standalone_mode(root).has_value() || rota_engine::hosting_busy(root);
    });
  }
  return *dialog_services_;
}

void HostingWindow::_refresh_account_list() { open_window_choice(controller_, this, dialog_services()); }

AccountScanDialog* HostingWindow::_open_account_scan_dialog(const WindowRecord& window,
                                                            std::function<void()> on_saved) {
  auto* dlg = new AccountScanDialog(controller_, this, window, std::move(on_saved), dialog_services());
  ui_kit::show_dialog(dlg);
  return dlg;
}

AccountScanDialog* HostingWindow::_open_account_scan_dialog(const HostedEntry& account,
                                                            std::function<void()> on_saved) {
  return _open_account_scan_dialog(window_of(account), std::move(on_saved));
}

void HostingWindow::_open_task_exceptions(const std::string& title) {
  const auto& services = dialog_services();
  open_task_exceptions(controller_, this, title, [this, &services](const QString& t, const QString& text) {
    if (services.inform) services.inform(this, t, text);
  });
}

QPushButton* HostingWindow::make_task_exceptions_button(QWidget* parent, std::function<std::string()> title) {
  auto* btn = ui_kit::button(
      parent, "托管例外",
      [this, title = std::move(title)] {
        const std::string t = title ? title() : std::string();
        if (!t.empty()) _open_task_exceptions(t);
      },
      "secondary");
  ui_kit::attach_tooltip(btn, "为此角色单独跳过部分托管任务");
  return btn;
}

void HostingWindow::_render_status_strip(const StripView& strip) {
  if (!_status_strip) return;
  std::vector<ui_kit::StatusItem> items;
  for (const auto& c : strip.cells) items.push_back({c.value, c.sub, c.color});
  _status_strip->update(items, strip.busy,
                        strip.busy ? std::vector<std::string>{"account"} : std::vector<std::string>{});
}

}  // namespace frontdesk::hosting
