#include "os_bridge/desktop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "os_bridge/quartz_binding.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge {

namespace {

constexpr WorkArea DEFAULT_WORK_AREA{0, 0, 1440, 900};
constexpr common::Rect DEFAULT_SCREEN{0, 0, 1440, 900};
constexpr std::uint32_t MAX_DISPLAYS = 16;
// Height of the macOS menu bar when only the display bounds are known.
constexpr double MENU_BAR_HEIGHT = 25.0;

int trunc_int(double v) { return static_cast<int>(std::trunc(v)); }

std::optional<WorkArea> work_area_appkit() {
  try {
    auto screen = detail::bind_appkit().mainScreen();
    if (!screen) return std::nullopt;
    const CGRect& full = screen->frame;
    const CGRect& vis = screen->visibleFrame;
    int left = trunc_int(vis.origin.x);
    int top = trunc_int(full.size.height - (vis.origin.y + vis.size.height));
    int right = trunc_int(vis.origin.x + vis.size.width);
    int bottom = trunc_int(top + vis.size.height);
    return WorkArea{left, top, right, bottom};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

WorkArea work_area() {
  if (is_win()) {
    User32* u = _w32()->user32;
    wt::RECT r;
    if (u->SystemParametersInfoW(wt::spi_getworkarea, 0, &r, 0)) return {r.left, r.top, r.right, r.bottom};
    return {0, 0, u->GetSystemMetrics(wt::sm_cxscreen), u->GetSystemMetrics(wt::sm_cyscreen)};
  }
  if (is_mac()) {
    if (auto area = work_area_appkit()) return *area;
    Quartz* q = _quartz();
    if (!q) return DEFAULT_WORK_AREA;
    CGRect b = q->CGDisplayBounds(q->CGMainDisplayID());
    return {trunc_int(b.origin.x), trunc_int(b.origin.y + MENU_BAR_HEIGHT), trunc_int(b.origin.x + b.size.width),
            trunc_int(b.origin.y + b.size.height)};
  }
  return DEFAULT_WORK_AREA;
}

common::Rect virtual_screen_rect() {
  if (is_win()) {
    User32* u = _w32()->user32;
    int x = u->GetSystemMetrics(wt::sm_xvirtualscreen);
    int y = u->GetSystemMetrics(wt::sm_yvirtualscreen);
    int w = u->GetSystemMetrics(wt::sm_cxvirtualscreen);
    int h = u->GetSystemMetrics(wt::sm_cyvirtualscreen);
    return {x, y, w, h};
  }
  if (is_mac()) {
    Quartz* q = _quartz();
    if (!q) return DEFAULT_SCREEN;
    try {
      std::vector<CGDirectDisplayID> ids(MAX_DISPLAYS, 0);
      std::uint32_t count = 0;
      CGError err = q->CGGetActiveDisplayList(MAX_DISPLAYS, ids.data(), &count);
      if (err == 0 && count != 0) {
        count = std::min(count, MAX_DISPLAYS);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
          CGRect b = q->CGDisplayBounds(ids[i]);
          int bx0 = trunc_int(b.origin.x), by0 = trunc_int(b.origin.y);
          int bx1 = trunc_int(b.origin.x + b.size.width), by1 = trunc_int(b.origin.y + b.size.height);
          if (i == 0) {
            x0 = bx0, y0 = by0, x1 = bx1, y1 = by1;
          } else {
            x0 = std::min(x0, bx0), y0 = std::min(y0, by0), x1 = std::max(x1, bx1), y1 = std::max(y1, by1);
          }
        }
        return {x0, y0, x1 - x0, y1 - y0};
      }
    } catch (...) {
      // The main display alone answers below.
    }
    CGRect b = q->CGDisplayBounds(q->CGMainDisplayID());
    return {trunc_int(b.origin.x), trunc_int(b.origin.y), trunc_int(b.size.width), trunc_int(b.size.height)};
  }
  return DEFAULT_SCREEN;
}

}  // namespace os_bridge
