// The window share's opener that the page's button calls before it is built.
#include "hosting/pending.h"
#include "hosting_page/hosting_window.h"

namespace frontdesk::hosting {

void HostingWindow::_refresh_account_list() { not_built("_refresh_account_list"); }

}  // namespace frontdesk::hosting
