// Which keyboard object the platform has, and the shutdown of the macOS hooks.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "os_bridge/keep_awake.h"
#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/keyboard.h"
#include "os_bridge/keyboard_hook.h"
#include "os_bridge/platform.h"

namespace os_bridge {

namespace {

std::mutex MAC_KEYBOARD_LOCK;
// Made once and never freed: its shutdown may still run at process exit.
MacKeyboardAdapter* MAC_KEYBOARD_SINGLETON = nullptr;  // guarded by MAC_KEYBOARD_LOCK
int EXIT_HOOKS = 0;                                    // guarded by MAC_KEYBOARD_LOCK
bool ATEXIT_INSTALLED = false;                         // guarded by MAC_KEYBOARD_LOCK
std::atomic<bool> FAIL_NEXT_SHUTDOWN{false};

MacKeyboardAdapter* singleton() {
  std::lock_guard<std::mutex> lock(MAC_KEYBOARD_LOCK);
  return MAC_KEYBOARD_SINGLETON;
}

void shutdown_at_exit() {
  if (MacKeyboardAdapter* a = singleton()) {
    try {
      a->shutdown();
    } catch (...) {
    }
  }
}

void adapter_shutdown(MacKeyboardAdapter& a) {
  if (FAIL_NEXT_SHUTDOWN.exchange(false)) throw std::runtime_error("adapter shutdown failed");
  a.shutdown();
}

}  // namespace

namespace detail {

// The Windows keyboard hook service: the low-level hook where the platform
// has one; elsewhere (the simulated Windows of the Linux build) an adapter
// whose event tap never starts, so keys reach it through the in-app binding.
KeyboardModule& keyboard_hook_service() {
  static KeyboardModule* service = []() -> KeyboardModule* {
    if (std::unique_ptr<KeyboardModule> hook = make_keyboard_hook_service()) return hook.release();
    return new MacKeyboardAdapter();
  }();
  return *service;
}

MacKeyboardAdapter* mac_keyboard_singleton() { return singleton(); }

int exit_hook_registrations() {
  std::lock_guard<std::mutex> lock(MAC_KEYBOARD_LOCK);
  return EXIT_HOOKS;
}

void reset_mac_keyboard_singleton() {
  MacKeyboardAdapter* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(MAC_KEYBOARD_LOCK);
    old = MAC_KEYBOARD_SINGLETON;
    MAC_KEYBOARD_SINGLETON = nullptr;
    EXIT_HOOKS = 0;
  }
  if (old) {
    old->shutdown();
    delete old;
  }
}

void fail_next_adapter_shutdown() { FAIL_NEXT_SHUTDOWN = true; }

}  // namespace detail

KeyboardModule& get_keyboard_module() {
  if (is_win()) return detail::keyboard_hook_service();
  // Under the lock, so concurrent first calls make one adapter.
  std::lock_guard<std::mutex> lock(MAC_KEYBOARD_LOCK);
  if (!MAC_KEYBOARD_SINGLETON) {
    MAC_KEYBOARD_SINGLETON = new MacKeyboardAdapter();
    if (!ATEXIT_INSTALLED) {
      std::atexit(shutdown_at_exit);
      ATEXIT_INSTALLED = true;
    }
    ++EXIT_HOOKS;
  }
  return *MAC_KEYBOARD_SINGLETON;
}

void shutdown_mac_hooks() {
  // A failing adapter shutdown reaches the caller before the release; the
  // request ends with the process all the same.
  if (MacKeyboardAdapter* a = singleton()) adapter_shutdown(*a);
  release_system_awake();
}

}  // namespace os_bridge
