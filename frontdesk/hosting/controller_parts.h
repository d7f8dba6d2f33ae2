#pragma once
// A hosting controller's parts, by reference. Only the code that builds a
// controller is handed them (`HostingController::build`): the program's
// construction wires them, the page's coordinator and port work through the
// page's, the pool through its engines', tests read and set them. A holder
// of the controller alone reaches its public face only. They live as long as
// the controller.

#include <functional>
#include <memory>

namespace frontdesk::hosting {

class AppScan;
class DailyStateStore;
struct EnginePoolHost;
class HostingController;
class HostingJournal;
class IdentityOutcome;
class KeepAwake;
class MiningLink;
class PageOptions;
class PauseBook;
class PresetBinding;
class SessionIntake;
class SessionRunner;
class ShieldGuard;
class SnapshotBook;
class StandbyPlanner;
class TaskExceptions;
class TaskHealth;
class WindowRoster;

struct ControllerParts {
  IdentityOutcome& identities;
  PresetBinding& binding;
  SessionRunner& runner;
  HostingJournal& journal;
  TaskHealth& health;
  MiningLink& mining;
  SessionIntake& intake;
  DailyStateStore& daily;
  StandbyPlanner& planning;
  KeepAwake& awake;
  PauseBook& pause;
  ShieldGuard& shield_guard;
  WindowRoster& roster;
  TaskExceptions& exceptions;
  AppScan& scan;
  SnapshotBook& snapshots;
  PageOptions& page_options;
  // What the page's pool of engines is given of this controller.
  std::function<EnginePoolHost()> pool_host;
};

// A new controller and its parts, as `HostingController::build` makes them.
struct BuiltController {
  std::shared_ptr<HostingController> controller;
  ControllerParts parts;
};

}  // namespace frontdesk::hosting
