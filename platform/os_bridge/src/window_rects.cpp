#include "os_bridge/window_rects.h"

#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_windows.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge {

namespace {

// The largest visible descendant so far; private to one game_rect call.
struct ChildCandidate {
  User32* user32 = nullptr;
  bool found = false;
  long long area = 0;
  common::Rect rect;
};

wt::BOOL weigh_child(wt::HWND child, wt::LPARAM lparam) {
  auto* best = reinterpret_cast<ChildCandidate*>(lparam);
  if (!best->user32->IsWindowVisible(child)) return 1;
  wt::RECT r;
  if (!best->user32->GetWindowRect(child, &r)) return 1;
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  long long area = static_cast<long long>(w) * h;
  if (w > 0 && h > 0 && (!best->found || area > best->area)) {
    best->found = true;
    best->area = area;
    best->rect = {r.left, r.top, w, h};
  }
  return 1;
}

}  // namespace

std::optional<common::Rect> window_rect(Hwnd hwnd) {
  if (hwnd <= 0) return std::nullopt;
  if (is_win()) {
    wt::RECT r;
    if (!_w32()->user32->GetWindowRect(hwnd, &r)) return std::nullopt;
    return common::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  if (is_mac()) {
    auto info = _mac_window_info_by_id(hwnd);
    if (!info || info->width <= 0 || info->height <= 0) return std::nullopt;
    return common::Rect{info->left, info->top, info->width, info->height};
  }
  return std::nullopt;
}

std::optional<common::Rect> client_rect(Hwnd hwnd) {
  if (hwnd <= 0) return std::nullopt;
  if (is_win()) {
    User32* u = _w32()->user32;
    wt::RECT r;
    if (!u->GetClientRect(hwnd, &r)) return std::nullopt;
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return std::nullopt;
    wt::POINT p{r.left, r.top};
    if (!u->ClientToScreen(hwnd, &p)) return std::nullopt;
    return common::Rect{p.x, p.y, w, h};
  }
  if (is_mac()) {
    auto info = _mac_window_info_by_id(hwnd);
    if (!info || info->width <= 0 || info->height <= 0) return std::nullopt;
    if (info->synthetic) return common::Rect{info->left, info->top, info->width, info->height};
    int bar_h = MAC_TITLEBAR_HEIGHT;
    if (_is_mac_mumu_owner(info->owner) || resolve_mac_mumu_index(hwnd).has_value()) bar_h = MAC_MUMU_TITLEBAR_HEIGHT;
    if (info->height > 260) return common::Rect{info->left, info->top + bar_h, info->width, info->height - bar_h};
    return common::Rect{info->left, info->top, info->width, info->height};
  }
  return std::nullopt;
}

std::optional<common::Rect> game_rect(Hwnd hwnd) {
  auto client = client_rect(hwnd);
  if (!client) return std::nullopt;
  if (!is_win()) return client;
  ChildCandidate best;
  best.user32 = _w32()->user32;
  // Its own result says nothing useful; what was gathered still counts.
  best.user32->EnumChildWindows(hwnd, &weigh_child, reinterpret_cast<wt::LPARAM>(&best));
  if (best.found && static_cast<double>(best.area) >= 0.5 * client->width * client->height) return best.rect;
  return client;
}

}  // namespace os_bridge
