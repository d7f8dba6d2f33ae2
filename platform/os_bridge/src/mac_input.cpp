#include "os_bridge/mac_input.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "common/clock.h"
#include "common/text.h"
#include "os_bridge/key_tables.h"
#include "os_bridge/platform.h"
#include "os_bridge/quartz_binding.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge {

namespace {

void require(Quartz* q, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (!q->has(n)) throw std::runtime_error(std::string("Quartz lacks ") + n);
}

void pause(double seconds) {
  if (seconds > 0) common::sleep(seconds);
}

void post_mouse(Quartz* q, CGEventType type, CGPoint p) {
  CGEventRef ev = q->CGEventCreateMouseEvent(nullptr, type, p, kCGMouseButtonLeft);
  if (!ev) throw std::runtime_error("no mouse event");
  q->CGEventPost(kCGHIDEventTap, ev);
}

std::optional<CGPoint> pointer_location(Quartz* q) {
  require(q, {"CGEventCreate", "CGEventGetLocation"});
  CGEventRef ev = q->CGEventCreate(nullptr);
  if (!ev) return std::nullopt;
  return q->CGEventGetLocation(ev);
}

}  // namespace

std::optional<std::pair<int, int>> get_cursor_pos() {
  try {
    if (is_win()) {
      const Win32Binding* w = _w32();
      if (!w || !w->user32) return std::nullopt;
      wt::POINT p;
      if (!w->user32->GetCursorPos(&p)) return std::nullopt;
      return std::make_pair(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    if (!is_mac()) return std::nullopt;
    Quartz* q = _quartz();
    if (!q) return std::nullopt;
    auto loc = pointer_location(q);
    if (!loc) return std::nullopt;
    return std::make_pair(static_cast<int>(common::round_half_even_int(loc->x)),
                          static_cast<int>(common::round_half_even_int(loc->y)));
  } catch (...) {
    return std::nullopt;
  }
}

bool click_hardware_mac(int px, int py, double hold, double settle) {
  Quartz* q = _quartz();
  if (!q) return false;
  try {
    require(q, {"CGEventCreateMouseEvent", "CGEventPost"});
    std::optional<CGPoint> old = pointer_location(q);
    CGPoint target{static_cast<double>(px), static_cast<double>(py)};
    post_mouse(q, kCGEventMouseMoved, target);
    pause(settle);
    post_mouse(q, kCGEventLeftMouseDown, target);
    pause(hold);
    post_mouse(q, kCGEventLeftMouseUp, target);
    common::sleep(0.01);
    if (old) post_mouse(q, kCGEventMouseMoved, *old);
    return true;
  } catch (...) {
    return false;
  }
}

bool click_current_pos_mac(double hold) {
  auto pos = get_cursor_pos();
  if (!pos) return false;
  Quartz* q = _quartz();
  if (!q) return false;
  try {
    require(q, {"CGEventCreateMouseEvent", "CGEventPost"});
    CGPoint p{static_cast<double>(pos->first), static_cast<double>(pos->second)};
    post_mouse(q, kCGEventLeftMouseDown, p);
    pause(hold);
    post_mouse(q, kCGEventLeftMouseUp, p);
    return true;
  } catch (...) {
    return false;
  }
}

bool drag_path_mac(const std::vector<std::pair<double, double>>& screen_points, double duration, double end_hold) {
  Quartz* q = _quartz();
  if (!q || screen_points.size() < 2) return false;
  try {
    require(q, {"CGEventCreateMouseEvent", "CGEventPost"});
    const double n = static_cast<double>(screen_points.size());
    const double step = std::max(0.004, duration / std::max(1.0, n - 1));
    const CGPoint p0{screen_points[0].first, screen_points[0].second};
    post_mouse(q, kCGEventMouseMoved, p0);
    common::sleep(0.06);
    post_mouse(q, kCGEventLeftMouseDown, p0);
    // From here on the button goes up again, whatever fails.
    CGPoint last = p0;
    bool ok = true;
    try {
      for (std::size_t i = 1; i < screen_points.size(); ++i) {
        CGPoint p{screen_points[i].first, screen_points[i].second};
        post_mouse(q, kCGEventLeftMouseDragged, p);
        last = p;
        common::sleep(step);
      }
      if ((last.x != p0.x || last.y != p0.y) && end_hold > 0) common::sleep(end_hold);
    } catch (...) {
      ok = false;
    }
    post_mouse(q, kCGEventLeftMouseUp, last);
    if (!ok) return false;
    common::sleep(0.05);
    return true;
  } catch (...) {
    return false;
  }
}

bool press_key_mac(const std::optional<std::string>& key_char, double hold) {
  Quartz* q = _quartz();
  if (!q) return false;
  try {
    std::string name = common::to_lower(common::strip(key_char.value_or("")));
    int code = mac_keycode(name);
    if (code < 0) return false;
    require(q, {"CGEventCreateKeyboardEvent", "CGEventPost"});
    CGEventRef down = q->CGEventCreateKeyboardEvent(nullptr, static_cast<std::uint16_t>(code), true);
    CGEventRef up = q->CGEventCreateKeyboardEvent(nullptr, static_cast<std::uint16_t>(code), false);
    if (!down || !up) return false;
    q->CGEventPost(kCGHIDEventTap, down);
    pause(hold);
    q->CGEventPost(kCGHIDEventTap, up);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace os_bridge
