#include "os_bridge/mac_windows.h"

#include <limits>
#include <stdexcept>

#include "json_values.h"
#include "mac_services.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_mumu_instances.h"
#include "os_bridge/quartz_binding.h"
#include "os_bridge/win32_binding.h"
#include "own_process.h"

namespace os_bridge {

namespace {

constexpr double INFO_INSTANCES_MAX_AGE = 1.5;

using nlohmann::json;

// A falsy value takes 0; a value that cannot be read throws.
long long whole_field(const json& v) {
  if (!common::json_truthy(v)) return 0;
  auto i = common::json_int(v);
  if (!i) throw std::invalid_argument("not an integer");
  return *i;
}

// A process id, coordinate or size past the int range cannot be held: the
// entry cannot be read, as one whose value is no number.
int int_field(const json& v) {
  const long long i = whole_field(v);
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
    throw std::invalid_argument("past the int range");
  return static_cast<int>(i);
}

std::string text_field(const json& v) { return common::json_truthy(v) ? common::python_text(v) : std::string(); }

MacWindowRecord read_entry(const json& e) {
  const json& bounds_value = detail::member(e, "kCGWindowBounds");
  json bounds = common::json_truthy(bounds_value) ? bounds_value : json::object();
  if (!bounds.is_object()) throw std::invalid_argument("bounds");
  MacWindowRecord r;
  r.hwnd = whole_field(detail::member(e, "kCGWindowNumber"));
  r.pid = int_field(detail::member(e, "kCGWindowOwnerPID"));
  r.owner = text_field(detail::member(e, "kCGWindowOwnerName"));
  r.title = text_field(detail::member(e, "kCGWindowName"));
  r.left = int_field(detail::member(bounds, "X"));
  r.top = int_field(detail::member(bounds, "Y"));
  r.width = int_field(detail::member(bounds, "Width"));
  r.height = int_field(detail::member(bounds, "Height"));
  return r;
}

bool has_key(const json& e, const char* key) { return e.is_object() && e.contains(key); }

}  // namespace

std::vector<MacWindowRecord> _mac_raw_windows(bool on_screen_only) {
  std::vector<MacWindowRecord> out;
  Quartz* q = _quartz();
  if (!q) return out;
  std::uint32_t options =
      kCGWindowListExcludeDesktopElements | (on_screen_only ? kCGWindowListOptionOnScreenOnly : kCGWindowListOptionAll);
  std::optional<json> entries;
  try {
    entries = q->CGWindowListCopyWindowInfo(options, kCGNullWindowID);
  } catch (...) {
    return out;
  }
  if (!entries || !entries->is_array()) return out;
  for (const json& e : *entries) {
    try {
      if (int_field(detail::member(e, "kCGWindowLayer")) != 0) continue;
      MacWindowRecord r = read_entry(e);
      r.on_screen = has_key(e, "kCGWindowIsOnscreen") ? common::json_truthy(e["kCGWindowIsOnscreen"]) : on_screen_only;
      if (r.hwnd > 0 && r.width > 0 && r.height > 0) out.push_back(std::move(r));
    } catch (...) {
      // An entry that cannot be read is left out.
    }
  }
  return out;
}

std::optional<MacWindowRecord> _mac_window_info_by_id(Hwnd hwnd) {
  if (hwnd <= 0) return std::nullopt;
  auto idx = resolve_mac_mumu_index(hwnd);
  if (idx && is_virtual_mumu_hwnd(hwnd)) {
    for (const auto& inst : list_mac_mumu_instances(INFO_INSTANCES_MAX_AGE)) {
      if (inst.index != *idx || !inst.running) continue;
      auto [w, h] = _mumu_inst_normalized_size(inst);
      MacWindowRecord r;
      r.hwnd = hwnd;
      r.pid = inst.pid;
      r.owner = "MuMuEmulator";
      r.title = inst.name;
      r.width = w;
      r.height = h;
      r.on_screen = false;
      r.synthetic = true;
      return r;
    }
    return std::nullopt;
  }
  Quartz* q = _quartz();
  if (!q) return std::nullopt;
  try {
    auto entries = q->CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, static_cast<CGWindowID>(hwnd));
    if (!entries || !entries->is_array()) return std::nullopt;
    for (const json& e : *entries) {
      if (whole_field(detail::member(e, "kCGWindowNumber")) != hwnd) continue;
      MacWindowRecord r = read_entry(e);
      r.hwnd = hwnd;
      r.on_screen = has_key(e, "kCGWindowIsOnscreen") && common::json_truthy(e["kCGWindowIsOnscreen"]);
      return r;
    }
  } catch (...) {
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_current_app_frontmost() {
  if (is_win()) {
    try {
      const Win32Binding* w = _w32();
      wt::HWND fg = w->user32->GetForegroundWindow();
      if (!fg) return false;
      wt::DWORD pid = 0;
      w->user32->GetWindowThreadProcessId(fg, &pid);
      return pid == detail::own_pid();
    } catch (...) {
      return false;
    }
  }
  if (is_mac()) {
    try {
      auto app = detail::bind_appkit().frontmostApplication();
      return app && app->processIdentifier() == detail::mac_own_pid();
    } catch (...) {
      return false;
    }
  }
  return false;
}

}  // namespace os_bridge
