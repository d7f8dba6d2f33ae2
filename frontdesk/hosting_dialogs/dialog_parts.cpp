#include "hosting_dialogs/dialog_parts.h"

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

DialogParts DialogParts::of(const BuiltController& built) {
  const std::shared_ptr<HostingController>& controller = built.controller;
  const ControllerParts& c = built.parts;
  DialogParts parts;
  parts.roster = std::shared_ptr<WindowRoster>(controller, &c.roster);
  parts.scan = std::shared_ptr<AppScan>(controller, &c.scan);
  parts.exceptions = std::shared_ptr<TaskExceptions>(controller, &c.exceptions);
  parts.identities = std::shared_ptr<const IdentityOutcome>(controller, &c.identities);
  parts.services = std::shared_ptr<const HostingServices>(controller, &controller->services);
  parts.table_entries = [controller] { return controller->_account_table_entries(); };
  return parts;
}

}  // namespace frontdesk::hosting
