#pragma once
// The hosting page: one widget that owns one hosting controller and renders
// it. Everything without widgets stays in the controller.

#include <QWidget>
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
  // ==== end of page tick ====

  // ==== window choice, task exceptions and scan openers, status strip (windows) ====
  // ==== end of window choice openers ====

 private:
  std::shared_ptr<HostingController> controller_;
};

}  // namespace frontdesk::hosting
