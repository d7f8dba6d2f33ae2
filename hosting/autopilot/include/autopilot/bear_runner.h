#pragma once
// What the run's bear modes need of the bear hunt runner, and how the runner's
// library makes one: it installs its factory once at start-up.

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/task_result.h"

namespace autopilot {

class HostingSession;

class BearRunner {
 public:
  virtual ~BearRunner() = default;
  // At the event: joins one rally until the end time.
  virtual common::TaskResult run() = 0;
  // Before the event: frees one march queue for a rally and says how that
  // went; ok only when a queue is free or on its way back.
  virtual common::TaskResult prepare() = 0;
};

// Makes the runner of one account from its session and bear settings.
using BearRunnerFactory = std::function<std::shared_ptr<BearRunner>(HostingSession&, const nlohmann::json& cfg)>;
// None removes it; a bear mode then fails before it reports anything.
void set_bear_runner_factory(BearRunnerFactory factory);
// Whether a bear hunt runner can be made at all.
bool bear_runner_factory_installed();

}  // namespace autopilot
