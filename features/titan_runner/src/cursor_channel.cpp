#include "titan_runner/cursor_channel.h"

#include <stdexcept>
#include <string>

#include "os_bridge/win32_binding.h"
#include "os_bridge/window_state.h"
#include "titan_runner/runner_constants.h"
#include "titan_runner/window_queries.h"

namespace titan_runner {

CursorChannel::CursorChannel(common::Hwnd hwnd, common::LogFn log, ClickFn click_fn, KeyFn key_fn, RectFn rect_fn)
    : InputChannel(hwnd, std::move(log)),
      click_fn_(std::move(click_fn)),
      key_fn_(std::move(key_fn)),
      rect_fn_(rect_fn ? std::move(rect_fn) : RectFn(&client_rect)) {}

CursorChannel::~CursorChannel() { close(); }

std::optional<common::Rect> CursorChannel::rect() { return rect_fn_(hwnd()); }

void CursorChannel::close() {
  std::lock_guard<std::mutex> lock(capture_mutex_);
  if (!sct_) return;
  try {
    sct_->close();
  } catch (...) {
    // Nothing to do about a capture object that will not close; it is dropped.
  }
  sct_.reset();
}

bool CursorChannel::has_capture_object() const {
  std::lock_guard<std::mutex> lock(capture_mutex_);
  return sct_ != nullptr;
}

bool CursorChannel::_ensure_foreground() {
  try {
    if (!os_bridge::is_window(hwnd())) return false;
    if (os_bridge::activate_window(hwnd())) {
      fg_warned_ = false;
      return true;
    }
    if (fg_warned_) return false;
    fg_warned_ = true;
    common::Hwnd front = os_bridge::get_foreground_window();
    log("无法把模拟器置前台，本次输入放弃：目标窗口=" + std::to_string(hwnd()) +
        "，当前前台窗口=" + std::to_string(front) + "；请检查窗口遮挡及辅助功能权限");
    return false;
  } catch (const std::exception& e) {
    log("模拟器激活异常：目标窗口=" + std::to_string(hwnd()) + "，" + e.what());
  } catch (...) {
    log("模拟器激活异常：目标窗口=" + std::to_string(hwnd()) + "，未知错误");
  }
  return false;
}

void CursorChannel::_activate(common::Hwnd hw) {
  const os_bridge::Win32Binding* w = os_bridge::_w32();
  if (!w || !w->user32 || !w->kernel32) return;
  os_bridge::User32* u = w->user32;
  os_bridge::wt::HWND fg = u->GetForegroundWindow();
  os_bridge::wt::DWORD fg_thread = fg ? u->GetWindowThreadProcessId(fg, nullptr) : 0;
  os_bridge::wt::DWORD cur = w->kernel32->GetCurrentThreadId();
  bool attached = fg_thread != 0 && fg_thread != cur && u->AttachThreadInput(fg_thread, cur, 1) != 0;
  // The foreground thread's input state is borrowed for the switch only.
  struct Detach {
    os_bridge::User32* u;
    os_bridge::wt::DWORD fg_thread, cur;
    bool attached;
    ~Detach() {
      if (attached) u->AttachThreadInput(fg_thread, cur, 0);
    }
  } detach{u, fg_thread, cur, attached};
  u->BringWindowToTop(hw);
  u->SetForegroundWindow(hw);
}

std::optional<common::Frame> CursorChannel::grab() {
  std::optional<common::Rect> r = rect();
  if (!r) return std::nullopt;
  std::lock_guard<std::mutex> lock(capture_mutex_);
  std::shared_ptr<DesktopCapture> service = desktop_capture();
  try {
    if (!sct_) sct_ = service->open_fast();
    return bgr_of_fast(sct_->grab(*r));
  } catch (...) {
    // The slower grab below answers; the capture object is kept for next time.
  }
  try {
    return bgr_of_fallback(service->grab_box(r->left, r->top, r->left + r->width, r->top + r->height));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<common::Frame> CursorChannel::grab_foreground() {
  std::lock_guard<std::recursive_mutex> lock(INPUT_LOCK);
  if (!_ensure_foreground()) return std::nullopt;
  return grab();
}

void CursorChannel::_snapshot() {
  try {
    set_before_input(grab());
  } catch (...) {
    set_before_input(std::nullopt);
  }
}

}  // namespace titan_runner
