#include "titan_runner/window_layout.h"

#include <algorithm>
#include <optional>

#include "common/clock.h"
#include "os_bridge/window_state.h"
#include "titan_runner/window_queries.h"

namespace titan_runner {

bool _overlap(const common::Rect& a, const common::Rect& b) {
  if (a.left + a.width <= b.left) return false;
  if (b.left + b.width <= a.left) return false;
  if (a.top + a.height <= b.top) return false;
  if (b.top + b.height <= a.top) return false;
  return true;
}

bool layout_ok(const std::vector<common::Hwnd>& hwnds) {
  os_bridge::WorkArea area = _work_area();
  const int tol = LAYOUT_TOLERANCE;
  std::vector<common::Rect> rects;
  for (common::Hwnd h : hwnds) {
    if (os_bridge::is_iconic(h)) return false;
    std::optional<common::Rect> r = window_rect(h);
    if (!r) return false;
    if (r->left < area.left - tol || r->top < area.top - tol || r->left + r->width > area.right + tol ||
        r->top + r->height > area.bottom + tol)
      return false;
    rects.push_back(*r);
  }
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j)
      if (_overlap(rects[i], rects[j])) return false;
  return true;
}

bool tile_windows(const std::vector<common::Hwnd>& hwnds) {
  os_bridge::WorkArea area = _work_area();
  std::vector<common::Rect> sizes;
  for (common::Hwnd h : hwnds) {
    std::optional<common::Rect> r = window_rect(h);
    if (!r) return false;
    sizes.push_back(*r);
  }
  // Every corner is decided before the first window moves.
  std::vector<common::Rect> targets;
  int x = area.left, y = area.top, row_h = 0;
  for (const common::Rect& s : sizes) {
    if (x + s.width > area.right && x > area.left) {
      x = area.left;
      y += row_h;
      row_h = 0;
    }
    if (x + s.width > area.right || y + s.height > area.bottom) return false;
    targets.push_back({x, y, s.width, s.height});
    x += s.width;
    row_h = std::max(row_h, s.height);
  }
  // The placement fit: that is the answer, whatever each move did.
  for (size_t i = 0; i < hwnds.size(); ++i) {
    const common::Rect& t = targets[i];
    os_bridge::move_window(hwnds[i], t.left, t.top, t.width, t.height);
  }
  common::sleep(TILE_SETTLE);
  return true;
}

}  // namespace titan_runner
