// No global keyboard hook on this platform: the keyboard object's in-app
// binding serves (os_bridge/keyboard.h).
#include "os_bridge/keyboard_hook.h"

namespace os_bridge {

std::unique_ptr<KeyboardModule> make_keyboard_hook_service() { return nullptr; }

}  // namespace os_bridge
