#include "runtime/window_candidates.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/text.h"
#include "os_bridge/detail/utf16.h"
#include "os_bridge/platform.h"
#include "os_bridge/win32_binding.h"
#include "os_bridge/window_rects.h"
#include "titan_runner/runner_constants.h"

namespace frontdesk {

namespace wt = os_bridge::wt;

namespace {

constexpr std::array<std::string_view, 19> EXCLUDED_TITLES = {"Program Manager",
                                                              "Windows 输入体验",
                                                              "NVIDIA GeForce Overlay",
                                                              "Settings",
                                                              "OSD",
                                                              "Dock",
                                                              "Finder",
                                                              "访达",
                                                              "Spotlight",
                                                              "聚焦",
                                                              "Control Center",
                                                              "控制中心",
                                                              "Notification Center",
                                                              "通知中心",
                                                              "Window Server",
                                                              "System Settings",
                                                              "系统设置",
                                                              "Activity Monitor",
                                                              "活动监视器"};
constexpr std::array<std::string_view, 6> EXCLUDED_FRAGMENTS = {"MuMuNxDevice", "Antigravity", "T3 Code",
                                                                "Vexo助手",     "Ordex助手",   "王城"};

// The binding, or none where the Windows branches are not in force or no
// desktop stands behind them.
os_bridge::User32* user32_or_none() {
  try {
    const os_bridge::Win32Binding* w = os_bridge::_w32();
    return w ? w->user32 : nullptr;
  } catch (const std::logic_error&) {
    return nullptr;
  }
}

struct EnumContext {
  os_bridge::User32* u;
  std::vector<WinInfo>* out;
};

bool only_space(const std::string& s) { return common::strip(s).empty(); }

wt::BOOL collect(wt::HWND hwnd, wt::LPARAM lparam) {
  auto* ctx = reinterpret_cast<EnumContext*>(lparam);
  // One window that cannot be read is skipped; the enumeration goes on.
  try {
    if (hwnd == 0) return 1;
    if (!ctx->u->IsWindowVisible(hwnd)) return 1;
    int n = ctx->u->GetWindowTextLengthW(hwnd);
    if (n <= 0) return 1;
    std::u16string buffer(static_cast<std::size_t>(n) + 1, u'\0');
    ctx->u->GetWindowTextW(hwnd, buffer.data(), n + 1);
    std::string title = os_bridge::detail::utf16_to_utf8(buffer.data(), buffer.size());
    if (only_space(title)) return 1;
    wt::RECT r{};
    WinInfo info(hwnd, title);
    if (ctx->u->GetWindowRect(hwnd, &r)) {
      info.left = r.left;
      info.top = r.top;
      info.width = r.right - r.left;
      info.height = r.bottom - r.top;
    }
    ctx->out->push_back(std::move(info));
  } catch (...) {
  }
  return 1;
}

}  // namespace

std::vector<WinInfo> _enum_visible_windows() {
  std::vector<WinInfo> out;
  if (os_bridge::User32* u = user32_or_none()) {
    EnumContext ctx{u, &out};
    try {
      u->EnumWindows(&collect, reinterpret_cast<wt::LPARAM>(&ctx));
    } catch (...) {
      // The windows gathered so far.
    }
    return out;
  }
  if (os_bridge::is_mac()) {
    try {
      return os_bridge::enum_visible_windows();
    } catch (...) {
    }
  }
  return out;
}

std::vector<WinInfo> _find_windows_by_title(std::string_view title) {
  std::vector<WinInfo> out;
  if (title.empty()) return out;
  const std::string needle = common::to_upper(title);
  for (auto& w : _enum_visible_windows()) {
    if (common::contains(common::to_upper(w.title), needle)) out.push_back(std::move(w));
  }
  return out;
}

// The first match's handle: none when the search fails, finds nothing or the
// first record carries no handle.
std::optional<Hwnd> _beast_hwnd_for_title(std::string_view title) {
  if (title.empty()) return std::nullopt;
  try {
    std::vector<WinInfo> found = _find_windows_by_title(title);
    if (found.empty() || found.front()._hWnd == 0) return std::nullopt;
    return found.front()._hWnd;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<common::Rect> first_window_rect(std::string_view title) {
  if (title.empty()) return std::nullopt;
  std::vector<WinInfo> found;
  try {
    found = _find_windows_by_title(title);
  } catch (...) {
    return std::nullopt;
  }
  if (found.empty()) return std::nullopt;
  const WinInfo& w = found.front();
  if (w.width <= 0 || w.height <= 0) return std::nullopt;
  return common::Rect{w.left, w.top, w.width, w.height};
}

std::optional<common::Rect> first_client_rect(std::string_view title) {
  std::optional<Hwnd> hwnd = _beast_hwnd_for_title(title);
  if (!hwnd) return std::nullopt;
  try {
    return os_bridge::client_rect(*hwnd);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<common::Rect> first_game_rect(std::string_view title) {
  std::optional<Hwnd> hwnd = _beast_hwnd_for_title(title);
  if (!hwnd) return std::nullopt;
  try {
    return os_bridge::game_rect(*hwnd);
  } catch (...) {
    return first_client_rect(title);
  }
}

bool _is_window_valid(Hwnd hwnd) {
  if (hwnd == 0) return false;
  try {
    if (os_bridge::User32* u = user32_or_none()) return u->IsWindow(hwnd) != 0;
    for (const auto& w : _enum_visible_windows()) {
      if (w._hWnd == hwnd) return true;
    }
  } catch (...) {
  }
  return false;
}

std::vector<CandidateWindow> list_windows() {
  os_bridge::User32* u = user32_or_none();
  wt::DWORD own_pid = 0;
  if (u) {
    try {
      own_pid = os_bridge::_w32()->kernel32->GetCurrentProcessId();
    } catch (...) {
    }
  }
  std::vector<CandidateWindow> out;
  for (const auto& w : _enum_visible_windows()) {
    const std::string t = common::strip(w.title);
    if (t.empty()) continue;
    if (!(w.width > 200 && w.height > 300)) continue;
    if (std::find(EXCLUDED_TITLES.begin(), EXCLUDED_TITLES.end(), t) != EXCLUDED_TITLES.end()) continue;
    if (common::contains_any(t, EXCLUDED_FRAGMENTS)) continue;
    if (u && w._hWnd != 0 && own_pid != 0) {
      try {
        wt::DWORD pid = 0;
        u->GetWindowThreadProcessId(w._hWnd, &pid);
        if (pid == own_pid) continue;
      } catch (...) {
        // Kept when the owner cannot be told.
      }
    }
    out.push_back({t, w.width, w.height, w._hWnd});
  }
  return out;
}

int _hosting_max_windows() { return titan_runner::MAX_WINDOWS; }

}  // namespace frontdesk
