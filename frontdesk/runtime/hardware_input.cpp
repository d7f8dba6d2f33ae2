#include "runtime/hardware_input.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "os_bridge/desktop.h"
#include "runtime/input_automation.h"
#include "titan_runner/mouse_input.h"

namespace frontdesk {

namespace {

os_bridge::User32& user32() {
  const os_bridge::Win32Binding* w = os_bridge::_w32();
  if (!w || !w->user32) throw std::logic_error("no Win32 binding for hardware input");
  return *w->user32;
}

wt::UINT send_key(int code, bool up, const std::uint32_t& extra) {
  wt::INPUT rec{};
  rec.type = wt::input_keyboard;
  rec.ii.ki.wVk = 0;
  rec.ii.ki.wScan = static_cast<std::uint16_t>(code & 0xFF);
  rec.ii.ki.dwFlags =
      wt::keyeventf_scancode | (code > 0xFF ? wt::keyeventf_extendedkey : 0) | (up ? wt::keyeventf_keyup : 0);
  rec.ii.ki.time = 0;
  rec.ii.ki.dwExtraInfo = reinterpret_cast<std::uintptr_t>(&extra);
  return user32().SendInput(1, &rec, static_cast<int>(sizeof(rec)));
}

// Releases the clip and puts the cursor back, in that order (the clip would
// hold the cursor in place), however the click ends.
class CursorRestore {
 public:
  CursorRestore(os_bridge::User32& u, bool clipped, std::optional<wt::POINT> old)
      : u_(u), clipped_(clipped), old_(old) {}
  ~CursorRestore() {
    try {
      if (clipped_) u_.ClipCursor(nullptr);
    } catch (...) {
    }
    try {
      if (old_) u_.SetCursorPos(old_->x, old_->y);
    } catch (...) {
    }
  }
  CursorRestore(const CursorRestore&) = delete;
  CursorRestore& operator=(const CursorRestore&) = delete;

 private:
  os_bridge::User32& u_;
  bool clipped_;
  std::optional<wt::POINT> old_;
};

}  // namespace

std::optional<int> scancode(std::string_view key_char) {
  std::string name(key_char);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [n, code] : SCANCODES) {
    if (n == name) return code;
  }
  return std::nullopt;
}

common::Rect virtual_screen_rect() { return os_bridge::virtual_screen_rect(); }

wt::UINT _send_mouse(wt::DWORD flags, int nx, int ny) { return titan_runner::_send_mouse_abs(flags, nx, ny) ? 1 : 0; }

bool click_hardware(double px, double py, double hold, double settle) {
  // The desktop is read before the point: on a desktop of a pixel or less
  // nothing is clicked, a point that is no number too.
  auto target = titan_runner::_virtual_xy(px, py);
  if (!target) return false;
  const wt::DWORD flags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  os_bridge::User32& u = user32();

  std::optional<wt::POINT> old;
  wt::POINT p{};
  if (u.GetCursorPos(&p)) old = p;
  const int ix = static_cast<int>(px);  // toward zero
  const int iy = static_cast<int>(py);
  bool clipped = false;
  try {
    // The last integer has no pixel after it: its clip holds it on that line.
    auto next = [](int v) { return v == std::numeric_limits<int>::max() ? v : v + 1; };
    wt::RECT clip{ix, iy, next(ix), next(iy)};
    clipped = u.ClipCursor(&clip) != 0;
  } catch (...) {
    clipped = false;
  }
  CursorRestore restore(u, clipped, old);
  try {
    u.SetCursorPos(ix, iy);
  } catch (...) {
  }
  if (_send_mouse(flags, target->nx, target->ny) == 0) return false;
  if (settle > 0) common::sleep(settle);
  const wt::UINT pressed = _send_mouse(flags | MOUSEEVENTF_LEFTDOWN, target->nx, target->ny);
  // A button left down by a throwing wait would hold the game's finger.
  struct ButtonRelease {
    wt::DWORD flags;
    int nx, ny;
    bool armed;
    ~ButtonRelease() {
      if (!armed) return;
      try {
        _send_mouse(flags | MOUSEEVENTF_LEFTUP, nx, ny);
      } catch (...) {
      }
    }
  } release{flags, target->nx, target->ny, pressed != 0};
  if (hold > 0) common::sleep(hold);
  release.armed = false;
  const wt::UINT released = _send_mouse(flags | MOUSEEVENTF_LEFTUP, target->nx, target->ny);
  common::sleep(0.01);
  return pressed != 0 && released != 0;
}

bool press_key_hardware(std::string_view key_char, double hold) {
  auto code = scancode(key_char);
  if (!code) {
    InputAutomation& service = input_automation();
    static_cast<void>(service.keyDown(key_char));
    if (hold > 0) common::sleep(hold);
    static_cast<void>(service.keyUp(key_char));
    return true;
  }
  // What the system makes of the records is not looked at; the release is
  // sent whatever became of the press, so no key can stay down. Both carry
  // the address of a zero made for this press.
  const std::uint32_t extra = 0;
  static_cast<void>(send_key(*code, false, extra));
  if (hold > 0) common::sleep(hold);
  static_cast<void>(send_key(*code, true, extra));
  return true;
}

}  // namespace frontdesk
