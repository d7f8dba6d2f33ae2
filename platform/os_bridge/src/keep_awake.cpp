#include "os_bridge/keep_awake.h"

#include <mutex>
#include <optional>
#include <string>

#include "child_process.h"
#include "mac_services.h"
#include "os_bridge/detail/mac_state.h"
#include "os_bridge/platform.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge {

namespace {

constexpr wt::DWORD KEEP_STATE = wt::es_continuous | wt::es_system_required | wt::es_display_required;
constexpr wt::DWORD RELEASE_STATE = wt::es_continuous;
constexpr double CAFFEINATE_STOP_WAIT = 1.0;

std::mutex CAFFEINATE_LOCK;
std::optional<long long> CAFFEINATE_PROC;  // guarded by CAFFEINATE_LOCK

void set_execution_state(wt::DWORD flags) {
  try {
    if (const Win32Binding* w = _w32(); w && w->kernel32) w->kernel32->SetThreadExecutionState(flags);
  } catch (...) {
  }
}

}  // namespace

void keep_system_awake() {
  if (is_win()) {
    set_execution_state(KEEP_STATE);
    return;
  }
  if (!is_mac()) return;
  std::lock_guard<std::mutex> lock(CAFFEINATE_LOCK);
  if (CAFFEINATE_PROC && detail::child_running(*CAFFEINATE_PROC)) return;
  try {
    // -w: the tool ends with this process, so the hold never outlives a crash.
    CAFFEINATE_PROC =
        detail::spawn_detached({detail::caffeinate_program(), "-di", "-w", std::to_string(detail::mac_own_pid())});
  } catch (...) {
    CAFFEINATE_PROC.reset();
  }
}

void release_system_awake() {
  if (is_win()) {
    set_execution_state(RELEASE_STATE);
    return;
  }
  if (!is_mac()) return;
  std::optional<long long> proc;
  {
    std::lock_guard<std::mutex> lock(CAFFEINATE_LOCK);
    proc.swap(CAFFEINATE_PROC);
  }
  if (!proc) return;
  try {
    detail::terminate_child(*proc, CAFFEINATE_STOP_WAIT);
  } catch (...) {
  }
}

namespace detail {
std::optional<long long> caffeinate_pid() {
  std::lock_guard<std::mutex> lock(CAFFEINATE_LOCK);
  return CAFFEINATE_PROC;
}
}  // namespace detail

}  // namespace os_bridge
