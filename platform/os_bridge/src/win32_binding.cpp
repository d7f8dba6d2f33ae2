#include "os_bridge/win32_binding.h"

#include <atomic>

#include "os_bridge/lazy_binding.h"
#include "os_bridge/sim_desktop.h"

namespace os_bridge {

namespace detail {
#if defined(_WIN32)
Win32Binding make_real_w32();  // win32_real.cpp
#endif
}  // namespace detail

namespace {

std::atomic<const Win32Binding*> W32_OVERRIDE{nullptr};
detail::LazyBinding<Win32Binding> W32;

Win32Binding build_w32() {
#if defined(_WIN32)
  return detail::make_real_w32();
#else
  // The development build's desktop: empty until something fills it.
  static SimDesktop desktop;
  return desktop.binding();
#endif
}

}  // namespace

namespace detail {
void set_w32_override(const Win32Binding* binding) { W32_OVERRIDE.store(binding); }
const Win32Binding* w32_override() { return W32_OVERRIDE.load(); }
}  // namespace detail

const Win32Binding* _w32() {
  if (!is_win()) return nullptr;
  if (const Win32Binding* o = W32_OVERRIDE.load(std::memory_order_acquire)) return o;
  return &W32.get(build_w32);
}

}  // namespace os_bridge
