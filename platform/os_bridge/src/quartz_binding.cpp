#include "os_bridge/quartz_binding.h"

#include <atomic>
#include <stdexcept>

#include "mac_services.h"

namespace os_bridge {

namespace {

// The system in force: the build's own from the first use on, or an installed one.
std::atomic<detail::MacSystem*>& current() {
  static std::atomic<detail::MacSystem*> system{detail::system_mac()};
  return system;
}

detail::MacSystem& mac() {
  if (detail::MacSystem* s = current().load(std::memory_order_acquire)) return *s;
  throw std::logic_error("no macOS services: this build has none of its own and no simulation is installed");
}

}  // namespace

namespace detail {

MacSystem* install_mac_system(MacSystem* system) { return current().exchange(system, std::memory_order_acq_rel); }

AppKit& bind_appkit() {
  if (AppKit* a = mac().appkit()) return *a;
  throw std::runtime_error("AppKit cannot be bound");
}

ApplicationServices& bind_application_services() {
  if (ApplicationServices* a = mac().application_services()) return *a;
  throw std::runtime_error("ApplicationServices cannot be bound");
}

std::string caffeinate_program() { return mac().caffeinate_program(); }

std::string open_program() { return mac().open_program(); }

long long mac_own_pid() { return mac().own_pid(); }

std::string ps_program() { return mac().ps_program(); }

std::function<bool()> load_ax_framework(const std::string& path) {
  MacSystem* s = current().load(std::memory_order_acquire);
  return s ? s->load_ax_framework(path) : std::function<bool()>();
}

LibProc* load_libproc() {
  MacSystem* s = current().load(std::memory_order_acquire);
  return s ? s->load_libproc() : nullptr;
}

}  // namespace detail

Quartz* _quartz() {
  if (!is_mac()) return nullptr;
  try {
    return mac().quartz();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace os_bridge
