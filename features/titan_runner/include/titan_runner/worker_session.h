#pragma once
// What the beast rally worker needs of the hosting session it drives one
// window through: its channel, stop, app and role switching and the attack
// protection flow. The program's sessions are adapted by
// `hosting_worker_session`; tests give their own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/task_result.h"

namespace humanize {
class HumanChannel;
}
namespace autopilot {
class HostingSession;
struct RoleTarget;
}  // namespace autopilot

namespace titan_runner {

// What one protection flow left on the session.
struct ShieldRun {
  common::TaskResult answer;
  std::optional<std::string> result;  // shield_result; none: "failed"
  bool glow = false;
  int recalled = 0;
};

class WorkerSession {
 public:
  virtual ~WorkerSession() = default;
  virtual std::shared_ptr<humanize::HumanChannel> channel() = 0;
  // Safe from any thread: whatever the session does ends at its next step.
  virtual void stop() = 0;
  // Clears the stop and the pause, so the session can be used again.
  virtual void resume() = 0;
  virtual bool cancelled() const = 0;
  // Brings `expect` to the front, stopping `close` first; ok at once with no package.
  virtual common::TaskResult ensure_app(const std::optional<std::string>& expect,
                                        const std::vector<std::string>& close) = 0;
  virtual bool back_home() = 0;
  virtual common::TaskResult switch_role(const nlohmann::json& target) = 0;
  virtual common::TaskResult verify_role(const nlohmann::json& target) = 0;
  // Runs the protection flow with the session's log and run test replaced by
  // these for its length; both are given back on every way out.
  virtual ShieldRun auto_shield(const nlohmann::json& options, std::function<void(const std::string&)> log,
                                std::function<bool()> alive) = 0;
};

// The role-switch record as the hosting session takes it: each field the
// stored value's text, a null or missing one none.
autopilot::RoleTarget role_switch_target(const nlohmann::json& target);

// The worker's view of a hosting session, which it owns from then on.
std::shared_ptr<WorkerSession> hosting_worker_session(std::unique_ptr<autopilot::HostingSession> session);

}  // namespace titan_runner
