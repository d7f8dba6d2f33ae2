#include "hosting_page/hosting_window.h"

namespace frontdesk::hosting {

HostingWindow::HostingWindow(std::shared_ptr<HostingController> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)) {}

HostingWindow::~HostingWindow() = default;

}  // namespace frontdesk::hosting
