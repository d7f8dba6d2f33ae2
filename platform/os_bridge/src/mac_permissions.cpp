#include "os_bridge/mac_permissions.h"

#include <functional>
#include <mutex>

#include "child_process.h"
#include "common/text.h"
#include "mac_services.h"
#include "os_bridge/key_tables.h"
#include "os_bridge/platform.h"

namespace os_bridge {

namespace {

const char* const AS_FRAMEWORK = "/System/Library/Frameworks/ApplicationServices.framework/ApplicationServices";

// AXIsProcessTrusted of the framework loaded by path; kept once it loaded.
std::mutex AS_LIB_LOCK;
std::function<bool()> AS_LIB;

// A guarded call of a permission query: false when it is absent or fails.
bool ask(Quartz* q, const char* name, bool (Quartz::*fn)()) {
  try {
    return q && q->has(name) && (q->*fn)();
  } catch (...) {
    return false;
  }
}

}  // namespace

namespace detail {
void reset_permission_state() {
  std::lock_guard<std::mutex> lock(AS_LIB_LOCK);
  AS_LIB = nullptr;
}
}  // namespace detail

bool _ax_is_process_trusted(Quartz* q) {
  if (!is_mac()) return true;
  if (q) {
    try {
      if (q->has("AXIsProcessTrusted")) return q->AXIsProcessTrusted();
    } catch (...) {
    }
  }
  try {
    ApplicationServices& as = detail::bind_application_services();
    if (as.has("AXIsProcessTrusted")) return as.AXIsProcessTrusted();
  } catch (...) {
  }
  try {
    std::function<bool()> fn;
    {
      std::lock_guard<std::mutex> lock(AS_LIB_LOCK);
      fn = AS_LIB;
    }
    if (!fn) {
      fn = detail::load_ax_framework(AS_FRAMEWORK);
      if (!fn) return false;
      std::lock_guard<std::mutex> lock(AS_LIB_LOCK);
      AS_LIB = fn;
    }
    return fn();
  } catch (...) {
    return false;
  }
}

std::map<std::string, bool> check_macos_permissions() {
  if (!is_mac()) return {{"accessibility", true}, {"screen_recording", true}, {"input_monitoring", true}};
  std::map<std::string, bool> out{{"accessibility", false}, {"screen_recording", false}, {"input_monitoring", false}};
  Quartz* q = _quartz();
  out["accessibility"] = _ax_is_process_trusted(q);
  if (q) {
    out["screen_recording"] = ask(q, "CGPreflightScreenCaptureAccess", &Quartz::CGPreflightScreenCaptureAccess);
    out["input_monitoring"] = ask(q, "CGPreflightListenEventAccess", &Quartz::CGPreflightListenEventAccess);
  }
  return out;
}

bool _has_global_listen_permission(Quartz* q) {
  if (!q) return false;
  bool listen_ok = ask(q, "CGPreflightListenEventAccess", &Quartz::CGPreflightListenEventAccess);
  bool ax_ok = _ax_is_process_trusted(q);
  return listen_ok || ax_ok;
}

bool open_macos_privacy_settings(const std::optional<std::string>& permission) {
  if (!is_mac()) return false;
  try {
    std::string key = common::strip(permission.value_or(""));
    auto it = MAC_PRIVACY_URLS().find(key);
    if (it == MAC_PRIVACY_URLS().end()) return false;
    // The request lists the program on the page that opens next.
    if (Quartz* q = _quartz()) {
      if (key == "input_monitoring") ask(q, "CGRequestListenEventAccess", &Quartz::CGRequestListenEventAccess);
      if (key == "screen_recording") ask(q, "CGRequestScreenCaptureAccess", &Quartz::CGRequestScreenCaptureAccess);
    }
    detail::spawn_and_forget({detail::open_program(), it->second});
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace os_bridge
