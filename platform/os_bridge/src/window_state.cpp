#include "os_bridge/window_state.h"

#include <string>

#include "common/clock.h"
#include "common/process.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_windows.h"
#include "os_bridge/quartz_binding.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge {

namespace {

constexpr int CONFIRM_POLLS = 8;
constexpr double CONFIRM_PAUSE = 0.05;
constexpr unsigned long ACTIVATE_IGNORING_OTHER_APPS_FALLBACK = 2;
constexpr double MUMUTOOL_TIMEOUT = 3.0;

// Undoes a thread-input attach on every way out.
class AttachGuard {
 public:
  AttachGuard(User32* u, wt::DWORD fg_thread, wt::DWORD me) : u_(u), fg_(fg_thread), me_(me) {
    if (fg_ != 0 && fg_ != me_) attached_ = u_->AttachThreadInput(fg_, me_, 1) != 0;
  }
  ~AttachGuard() {
    if (attached_) u_->AttachThreadInput(fg_, me_, 0);
  }
  AttachGuard(const AttachGuard&) = delete;
  AttachGuard& operator=(const AttachGuard&) = delete;

 private:
  User32* u_;
  wt::DWORD fg_;
  wt::DWORD me_;
  bool attached_ = false;
};

bool activate_win(Hwnd h) {
  const Win32Binding* w = _w32();
  User32* u = w->user32;
  if (!u->IsWindow(h)) return false;
  if (u->GetForegroundWindow() == h) return true;
  if (u->IsIconic(h)) u->ShowWindow(h, wt::sw_restore);
  wt::HWND fg = u->GetForegroundWindow();
  wt::DWORD fg_thread = fg ? u->GetWindowThreadProcessId(fg, nullptr) : 0;
  wt::DWORD me = w->kernel32->GetCurrentThreadId();
  {
    AttachGuard attach(u, fg_thread, me);
    u->BringWindowToTop(h);
    u->SetForegroundWindow(h);
  }
  for (int i = 0; i < CONFIRM_POLLS; ++i) {
    common::sleep(CONFIRM_PAUSE);
    if (u->GetForegroundWindow() == h) return true;
  }
  return false;
}

bool activate_mac(Hwnd h) {
  auto info = _mac_window_info_by_id(h);
  if (!info || info->pid == 0) return false;
  int pid = info->pid;
  try {
    AppKit& appkit = detail::bind_appkit();
    auto app = appkit.runningApplicationWithProcessIdentifier(pid);
    if (app) {
      if (app->isActive()) return true;
      app->activateWithOptions(
          appkit.NSApplicationActivateIgnoringOtherApps().value_or(ACTIVATE_IGNORING_OTHER_APPS_FALLBACK));
      for (int i = 0; i < CONFIRM_POLLS; ++i) {
        common::sleep(CONFIRM_PAUSE);
        if (app->isActive()) return true;
      }
    }
  } catch (...) {
    // The foreground comparison below decides.
  }
  return get_foreground_window() == h;
}

int front_pid_mac() {
  try {
    auto app = detail::bind_appkit().frontmostApplication();
    return app ? app->processIdentifier() : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

bool is_window(Hwnd hwnd) {
  if (hwnd <= 0) return false;
  if (is_win()) return _w32()->user32->IsWindow(hwnd) != 0;
  if (is_mac()) return _mac_window_info_by_id(hwnd).has_value();
  return false;
}

bool is_iconic(Hwnd hwnd) {
  if (is_win()) return _w32()->user32->IsIconic(hwnd) != 0;
  if (is_mac()) {
    auto info = _mac_window_info_by_id(hwnd);
    return !info || !info->on_screen;
  }
  return false;
}

Hwnd get_foreground_window() {
  if (is_win()) return _w32()->user32->GetForegroundWindow();
  if (is_mac()) {
    int front = front_pid_mac();
    if (front != 0) {
      for (const auto& rec : _mac_raw_windows(true)) {
        if (rec.pid != front) continue;
        if (_is_mac_mumu_owner(rec.owner) && (rec.width < 200 || rec.height < 200)) continue;
        if (rec.width > 100 && rec.height > 100) return rec.hwnd;
      }
    }
    auto all = _mac_raw_windows(true);
    return all.empty() ? 0 : all.front().hwnd;
  }
  return 0;
}

bool activate_window(Hwnd hwnd) {
  if (hwnd <= 0) return false;
  if (is_win()) return activate_win(hwnd);
  if (is_mac()) return activate_mac(hwnd);
  return false;
}

bool move_window(Hwnd hwnd, int px, int py, int w, int h) {
  if (is_win()) {
    User32* u = _w32()->user32;
    if (u->IsIconic(hwnd)) u->ShowWindow(hwnd, wt::sw_restore);
    return u->SetWindowPos(hwnd, 0, px, py, 0, 0, wt::swp_nosize | wt::swp_nozorder | wt::swp_noactivate) != 0;
  }
  if (is_mac()) {
    auto index = resolve_mac_mumu_index(hwnd);
    auto app = find_mac_mumu_app();
    if (!index || !app || app->empty()) return false;
    std::string tool = *app + "/Contents/MacOS/mumutool";
    std::string frame =
        std::to_string(px) + "," + std::to_string(py) + "," + std::to_string(w) + "," + std::to_string(h);
    common::ProcessOptions options;
    options.timeout = MUMUTOOL_TIMEOUT;
    try {
      auto done = common::run_process({tool, "window", std::to_string(*index), "--frame", frame}, options);
      return done.returncode == 0;
    } catch (...) {
      return false;
    }
  }
  return false;
}

}  // namespace os_bridge
