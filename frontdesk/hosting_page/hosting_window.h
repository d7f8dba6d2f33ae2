#pragma once
// The hosting page: one widget that owns one hosting controller and renders
// it. Everything without widgets stays in the controller.

#include <QPushButton>
#include <QWidget>
#include <optional>
#include <string>
#include <memory>

#include "hosting/hosting_controller.h"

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
  // One pass of the page's loop; it re-arms itself on every way out.
  void _tick();
  // Configures only what differs from what the button shows.
  static void _set_button(QPushButton* button, const std::optional<QString>& text, bool enabled);
  // Hides the page after stopping hosting and its loop; the page is reused.
  void _on_user_close();
  void _reopen(const std::optional<std::string>& mode = std::nullopt);
  // The command of a switch box after it flipped to `on`.
  void _toggle_switch(const std::string& key, bool on);
  // borrowed (owner: page):
  QPushButton* btn_master = nullptr;
  QPushButton* btn_stop = nullptr;
  QPushButton* btn_pause = nullptr;
  QPushButton* btn_refresh = nullptr;
  void _render_account_table();
  void _render_logs();
  // ==== end of page tick ====

  // ==== window choice, task exceptions and scan openers, status strip (windows) ====
  // ==== end of window choice openers ====

 private:
  std::shared_ptr<HostingController> controller_;
};

}  // namespace frontdesk::hosting
