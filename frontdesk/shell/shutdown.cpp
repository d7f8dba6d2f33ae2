#include "shell/shutdown.h"

#include <exception>

#include "common/trace.h"

namespace frontdesk::shell {

bool guarded(const char* what, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    VEXO_TRACE(std::string("stop step failed: ") + what, e.what());
  } catch (...) {
    VEXO_TRACE(std::string("stop step failed: ") + what, "unknown exception");
  }
  return false;
}

namespace {

bool window_exists(const ToolWindowControl& w) {
  try {
    return w.exists();
  } catch (...) {
    return true;  // cannot tell: ask it to stop all the same
  }
}

}  // namespace

namespace {

// `closing`: every stop runs in its own guard, so one that throws skips
// none of the others (a worker left running ends the process in
// std::terminate). Otherwise a throw ends the pass and reaches the caller.
bool stop_all(WorkState& s, const StopHooks& hooks, const std::string& log_msg, bool closing) {
  auto step = [closing](const char* what, const std::function<void()>& fn) {
    if (closing)
      guarded(what, fn);
    else
      fn();
  };
  bool stopped = false;
  if (hooks.read_tool_flags) step("hotkey tool state", [&] { hooks.read_tool_flags(s); });
  // Each step reads the flags afresh: an earlier stop may have cleared them.
  if (s.is_monitoring || s.macro_running || s.active_target || s.bear_active) {
    stopped = true;
    // Only the close cuts a tool's run short and waits for it; otherwise a
    // stopped run ends on its own thread.
    const std::function<void()>& stop_tools =
        closing || !hooks.stop_active_at_once ? hooks.stop_active : hooks.stop_active_at_once;
    if (stop_tools) step("hotkey tools", stop_tools);
  }
  if (s.pet_active) {
    stopped = true;
    if (hooks.stop_familiar_reforge) step("pet refine", hooks.stop_familiar_reforge);
  }
  bool beast_running = s.beast_active;
  for (const auto& runner : s.titan_runners) {
    if (!runner) continue;
    step("beast worker state", [&] { beast_running = beast_running || runner->active(); });
  }
  if (beast_running) {
    stopped = true;
    if (hooks.stop_titan_muster) step("beast rallies", hooks.stop_titan_muster);
  }
  bool mining_running = s.mining_active;
  if (s.mining_worker) step("mining state", [&] { mining_running = mining_running || s.mining_worker->active(); });
  if (mining_running) {
    stopped = true;
    s.mining_active = false;
    if (s.mining_worker) step("mining", [&] { s.mining_worker->stop(); });
  }
  if (auto hosting = s.hosting_window; hosting && window_exists(*hosting)) {
    bool busy = false;
    step("hosting state",
         [&] { busy = hosting->host_enabled() || hosting->has_session() || hosting->live_engines() > 0; });
    if (busy) {
      stopped = true;
      step("hosting", [&] { hosting->stop(); });
    }
  }
  if (stopped && !log_msg.empty() && hooks.log) step("log", [&] { hooks.log(log_msg); });
  return stopped;
}

}  // namespace

bool stop_all_running_tasks(WorkState& s, const StopHooks& hooks, const std::string& log_msg) {
  return stop_all(s, hooks, log_msg, false);
}

void close_all_work(WorkState& s, const StopHooks& hooks) {
  if (hooks.finish_start_checks) guarded("beast start checks", hooks.finish_start_checks);
  if (hooks.cancel_mac_hotkey_poll) guarded("mac hotkey poll", hooks.cancel_mac_hotkey_poll);
  if (hooks.unhook_all) guarded("keyboard hooks", hooks.unhook_all);
  guarded("stop all work", [&] { stop_all(s, hooks, "", true); });
  if (hooks.shutdown_mac_hooks) guarded("mac hooks", hooks.shutdown_mac_hooks);
  for (auto* window : {&s.hosting_window, &s.pet_window}) {
    auto w = *window;
    if (w && window_exists(*w)) guarded("tool window close", [&] { w->on_close(); });
  }
}

}  // namespace frontdesk::shell
