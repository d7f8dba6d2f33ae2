// The hosting page's openers of the window choice, the account scan and the
// task exceptions, and its status strip.
#include <QMessageBox>
#include <QPushButton>

#include "hosting_page/hosting_window.h"
#include "hosting_dialogs/status_strip_view.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"

namespace frontdesk::hosting {

void HostingWindow::set_dialog_services(const ScanDialogServices& services) { port_.set_dialog_services(services); }

const ScanDialogServices& HostingWindow::dialog_services() { return port_.dialog_services(); }

void HostingWindow::_refresh_account_list() { port_.open_window_choice(this); }

AccountScanDialog* HostingWindow::_open_account_scan_dialog(const WindowRecord& window,
                                                            std::function<void()> on_saved) {
  return port_.open_account_scan(this, window, std::move(on_saved));
}

AccountScanDialog* HostingWindow::_open_account_scan_dialog(const HostedEntry& account,
                                                            std::function<void()> on_saved) {
  return port_.open_account_scan(this, account, std::move(on_saved));
}

void HostingWindow::_open_roles_for(const std::vector<HostedEntry>& accounts) {
  port_.open_account_scan(this, accounts);
}

void HostingWindow::_open_task_exceptions(const std::string& title) { port_.open_task_exceptions(this, title); }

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

void HostingWindow::_render_status_strip(const StripView& strip) { render_status_strip(_status_strip, strip); }

}  // namespace frontdesk::hosting
