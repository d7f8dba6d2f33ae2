#pragma once
// The platform's global keyboard hook service behind KeyboardModule: on
// Windows a low-level keyboard hook on a thread of its own with its message
// loop, removed on every way out; key presses reach the callbacks on a
// dispatch thread, never on the hook thread, so a slow callback cannot make
// the system drop the hook. Elsewhere there is none.

#include <memory>

#include "os_bridge/keyboard.h"

namespace os_bridge {

// None where the platform has no global keyboard hook.
std::unique_ptr<KeyboardModule> make_keyboard_hook_service();

}  // namespace os_bridge
