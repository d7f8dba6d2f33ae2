// The account table and the page's log view are drawn by the account view;
// until it is built the page shows neither.
#include "hosting_page/hosting_window.h"

namespace frontdesk::hosting {

void HostingWindow::_render_account_table() {}
void HostingWindow::_render_logs() {}

}  // namespace frontdesk::hosting
