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
