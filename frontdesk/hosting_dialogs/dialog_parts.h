#pragma once
// What the hosting page's dialogs reach of the page's controller: the parts
// they use and nothing else. Each pointer shares the controller's life, so a
// dialog (or its scan worker) still open while the page goes keeps them whole.

#include <functional>
#include <memory>
#include <vector>

#include "hosting/app_scan.h"
#include "hosting/controller_parts.h"
#include "hosting/identity_outcome.h"
#include "hosting/task_exceptions.h"
#include "hosting/window_roster.h"
#include "hosting/windows_entries.h"

namespace frontdesk::hosting {

class HostingController;
struct HostingServices;

struct DialogParts {
  // The window choice and the saved apps and roles.
  std::shared_ptr<WindowRoster> roster;
  // The sub-account scan and its save.
  std::shared_ptr<AppScan> scan;
  // The roles' task exceptions.
  std::shared_ptr<TaskExceptions> exceptions;
  // The hosted entries with their roles.
  std::shared_ptr<const IdentityOutcome> identities;
  // The channels, app list and text recognition as the program wired them;
  // read at each use, since the opener wires them after the page exists.
  std::shared_ptr<const HostingServices> services;
  // The rows of the page's account table.
  std::function<std::vector<HostedEntry>()> table_entries;

  // The parts of `controller`, from the parts its builder holds.
  static DialogParts of(const BuiltController& controller);
};

}  // namespace frontdesk::hosting
