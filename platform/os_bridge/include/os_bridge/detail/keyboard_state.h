#pragma once
// The keyboard objects' state and failure switches, for the tests. The
// program never calls these.

#include <cstddef>
#include <string>

#include "os_bridge/keyboard.h"

namespace os_bridge::detail {

// The adapter of get_keyboard_module off Windows; none before the first call.
MacKeyboardAdapter* mac_keyboard_singleton();
// How often an adapter's shutdown was registered for process exit.
int exit_hook_registrations();
// Forgets the adapter (shut down and freed) as if never made.
void reset_mac_keyboard_singleton();
// The next tap thread cannot be started / the next adapter shutdown fails.
void fail_next_tap_thread_start();
void fail_next_adapter_shutdown();
// Runs in a tap thread just before its last step.
void set_tap_exit_hook(void (*hook)());
// Runs in the in-app binding's toolkit step, as its filter goes in.
void set_tk_install_hook(void (*hook)());

// An adapter's registrations as they stand.
struct AdapterRegistrations {
  static std::size_t hotkey_count(MacKeyboardAdapter& adapter, const std::string& name);
  static bool has_hotkey_entry(MacKeyboardAdapter& adapter, const std::string& name);
  static std::size_t hook_count(MacKeyboardAdapter& adapter);
  // Whether some thread holds the adapter's lock (asked from another one).
  static bool lock_held(MacKeyboardAdapter& adapter);
};

}  // namespace os_bridge::detail
