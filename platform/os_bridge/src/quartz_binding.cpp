#include "os_bridge/quartz_binding.h"

#include <atomic>
#include <stdexcept>

#include "mac_services.h"
#include "os_bridge/sim_window_server.h"

namespace os_bridge {

namespace {
std::atomic<SimWindowServer*> SERVER_OVERRIDE{nullptr};
}  // namespace

namespace detail {

void set_window_server_override(SimWindowServer* server) { SERVER_OVERRIDE.store(server); }
SimWindowServer* window_server_override() { return SERVER_OVERRIDE.load(); }

AppKit& bind_appkit() {
  if (SimWindowServer* s = SERVER_OVERRIDE.load()) {
    if (AppKit* a = s->appkit()) return *a;
    throw std::runtime_error("AppKit cannot be bound");
  }
#if defined(__APPLE__)
  if (AppKit* a = real_appkit()) return *a;
#endif
  throw std::runtime_error("AppKit cannot be bound");
}

ApplicationServices& bind_application_services() {
  if (SimWindowServer* s = SERVER_OVERRIDE.load()) {
    if (ApplicationServices* a = s->events().application_services()) return *a;
    throw std::runtime_error("ApplicationServices cannot be bound");
  }
#if defined(__APPLE__)
  if (ApplicationServices* a = real_application_services()) return *a;
#endif
  throw std::runtime_error("ApplicationServices cannot be bound");
}

std::string caffeinate_program() {
  if (SimWindowServer* s = SERVER_OVERRIDE.load()) return s->events().caffeinate_program();
  return "/usr/bin/caffeinate";
}

std::string open_program() {
  if (SimWindowServer* s = SERVER_OVERRIDE.load()) return s->events().open_program();
  return "/usr/bin/open";
}

std::function<bool()> load_ax_framework(const std::string& path) {
  if (SimWindowServer* s = SERVER_OVERRIDE.load()) return s->events().load_ax_framework(path);
#if defined(__APPLE__)
  return real_load_ax_framework(path);
#else
  return {};
#endif
}

LibProc* load_libproc() {
  if (SimWindowServer* s = SERVER_OVERRIDE.load()) return s->load_libproc();
#if defined(__APPLE__)
  return real_libproc();
#else
  return nullptr;
#endif
}

std::string ps_program() {
  if (SimWindowServer* s = SERVER_OVERRIDE.load()) return s->ps_program();
  return "ps";
}

}  // namespace detail

Quartz* _quartz() {
  if (!is_mac()) return nullptr;
  try {
    if (SimWindowServer* s = SERVER_OVERRIDE.load()) return s->quartz();
#if defined(__APPLE__)
    return detail::real_quartz();
#endif
  } catch (...) {
  }
  return nullptr;
}

}  // namespace os_bridge
