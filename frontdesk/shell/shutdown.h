#pragma once
// Stopping every kind of running work, for closing the program and before an
// update is applied. Each stop runs on its own: one that fails is written to
// the error log and the others still run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace frontdesk::shell {

// A worker or worker group that reports whether it still runs.
class ActiveWork {
 public:
  virtual ~ActiveWork() = default;
  virtual bool active() const = 0;
  // A run whose flag is already down may still be ending on its thread.
  virtual bool thread_alive() const { return false; }
  virtual void stop() = 0;
};

// What the main window needs of the hosting window (and the pet refine
// window: only exists and on_close).
class ToolWindowControl {
 public:
  virtual ~ToolWindowControl() = default;
  // Throws when it cannot tell; that counts as existing.
  virtual bool exists() const = 0;
  virtual bool host_enabled() const { return false; }
  virtual bool has_session() const { return false; }
  virtual std::size_t live_engines() const { return 0; }
  // Sessions of the closed window that still end on their threads.
  virtual std::size_t closing_sessions() const { return 0; }
  virtual void stop() {}
  virtual void on_close() = 0;
};

// The run flags of the tools, as the main window holds them.
struct WorkState {
  bool is_monitoring = false;
  bool macro_running = false;
  std::optional<std::string> active_target;
  bool bear_active = false;
  bool pet_active = false;
  bool beast_active = false;
  std::vector<std::shared_ptr<ActiveWork>> titan_runners;
  bool mining_active = false;
  std::shared_ptr<ActiveWork> mining_worker;
  std::shared_ptr<ToolWindowControl> hosting_window;
  std::shared_ptr<ToolWindowControl> pet_window;
};

// The stop calls of the features; an empty one is skipped.
struct StopHooks {
  // Hotkey tools, as the program closes: their threads are cut short and
  // joined.
  std::function<void()> stop_active;
  // The same stop without waiting for the tools' threads: a start from
  // another window, or the stop before an update, must not wait for them.
  std::function<void()> stop_active_at_once;
  // Brings the hotkey tools' run flags up to the moment, read before the
  // stops test them.
  std::function<void(WorkState&)> read_tool_flags;
  std::function<void()> stop_familiar_reforge;  // pet refine
  std::function<void()> stop_titan_muster;      // beast rallies
  // The same two runs asked to end at once, writing nothing: the hotkey
  // tools' stop ends them too.
  std::function<void()> quiet_stop_familiar_reforge;
  std::function<void()> quiet_stop_titan_muster;
  // A beast start's checks, running off the UI thread, answered before the
  // close goes on.
  std::function<void()> finish_start_checks;
  std::function<void()> cancel_mac_hotkey_poll;
  std::function<void()> unhook_all;  // global keyboard hooks
  std::function<void()> shutdown_mac_hooks;
  std::function<void(const std::string&)> log;  // the run log
};

// Asks every kind of running work to stop; true when one was asked. A stop
// that throws ends the pass, and the error reaches the caller.
bool stop_all_running_tasks(WorkState& state, const StopHooks& hooks, const std::string& log_msg = {});

// The close sequence up to destroying the main window, which the caller does
// afterwards. Every step is guarded, and so is every stop inside it.
void close_all_work(WorkState& state, const StopHooks& hooks);

// Runs one step; a throw is written to the error log under `what`. True when
// the step returned.
bool guarded(const char* what, const std::function<void()>& step);

}  // namespace frontdesk::shell
