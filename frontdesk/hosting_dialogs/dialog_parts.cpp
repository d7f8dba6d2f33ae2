#include "hosting_dialogs/dialog_parts.h"

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

DialogParts DialogParts::of(const std::shared_ptr<HostingController>& controller) {
  HostingController& c = *controller;
  DialogParts parts;
  parts.roster = std::shared_ptr<WindowRoster>(controller, &c.roster);
  parts.scan = std::shared_ptr<AppScan>(controller, &c.scan);
  parts.exceptions = std::shared_ptr<TaskExceptions>(controller, &c.exceptions);
  parts.identities = std::shared_ptr<const IdentityOutcome>(controller, &c.identities);
  parts.services = std::shared_ptr<const HostingServices>(controller, &c.services);
  parts.table_entries = [controller] { return controller->_account_table_entries(); };
  return parts;
}

}  // namespace frontdesk::hosting
