#include "os_bridge/win32_binding.h"

#include <atomic>
#include <stdexcept>

#include "os_bridge/detail/bindings.h"
#include "win32_system.h"

namespace os_bridge {

namespace {

// The binding in force: the build's own from the first use on, or an installed one.
std::atomic<const Win32Binding*>& current() {
  static std::atomic<const Win32Binding*> binding{detail::system_w32()};
  return binding;
}

}  // namespace

namespace detail {
const Win32Binding* install_w32_binding(const Win32Binding* binding) {
  return current().exchange(binding, std::memory_order_acq_rel);
}
}  // namespace detail

const Win32Binding* _w32() {
  if (!is_win()) return nullptr;
  if (const Win32Binding* b = current().load(std::memory_order_acquire)) return b;
  throw std::logic_error(
      "no Win32 binding: this build has no Win32 of its own; install a simulated desktop (os_bridge_sim) first");
}

}  // namespace os_bridge
