#pragma once
// The keyboard object: global hotkeys and key hooks with one interface on
// every platform. On macOS it is MacKeyboardAdapter, fed by a listen-only
// event tap (keys in every application, once Input Monitoring or
// Accessibility is granted) and by an in-app key binding on the program's own
// windows (an application-wide Qt event filter). Key names are trimmed, lower
// case, modifiers first in the order ctrl, alt, shift, cmd, joined with "+".
//
// Callbacks run on the thread that reported the key (the tap thread or the UI
// thread), never under the adapter's lock; a failing callback is ignored.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os_bridge/quartz_binding.h"

class QObject;

namespace os_bridge {

namespace detail {
struct AdapterRegistrations;  // os_bridge/detail/keyboard_state.h
}  // namespace detail

struct KeyEvent {
  std::string event_type;  // always "down"
  std::string name;
};

using HotkeyCallback = std::function<void()>;
using HookCallback = std::function<void(const KeyEvent&)>;

// A hotkey handle ("hotkey", name, the wrapped callable its add_hotkey stored)
// or a hook token; a default handle is neither and unhooks nothing.
struct KeyHandle {
  enum class Kind { none, hotkey, hook };
  Kind kind = Kind::none;
  std::string name;
  std::shared_ptr<const HotkeyCallback> wrapped;
  std::uint64_t token = 0;
};

class KeyboardModule {
 public:
  virtual ~KeyboardModule() = default;
  // None when the name normalises to the empty text; nothing is registered then.
  virtual std::optional<KeyHandle> add_hotkey(const std::string& hotkey, HotkeyCallback callback) = 0;
  // The callback with bound arguments; what it returns is discarded.
  template <class F, class A0, class... Rest>
  std::optional<KeyHandle> add_hotkey(const std::string& hotkey, F&& callback, A0&& a0, Rest&&... rest) {
    return add_hotkey(hotkey,
                      HotkeyCallback([f = std::forward<F>(callback), a0 = std::forward<A0>(a0),
                                      ... rest = std::forward<Rest>(rest)]() mutable { (void)f(a0, rest...); }));
  }
  virtual KeyHandle hook(HookCallback callback) = 0;
  virtual void unhook(const KeyHandle& handle) = 0;
  virtual void unhook_all() = 0;
  // Whether attach_tk_root is offered (the hotkey binder calls it only then).
  virtual bool offers_attach_tk_root() const { return false; }
  virtual void attach_tk_root(QObject* root) { (void)root; }
};

// One key press as the in-app binding sees it, in the toolkit's terms.
struct TkKeyEvent {
  std::string keysym;                       // the toolkit's key symbol ("a", "A", "Return", "KP_7", "F5", "Shift_L")
  std::string state;                        // the modifier state as decimal text; empty when absent
  std::optional<std::string> widget_class;  // the focused widget's class; none without one
};

class MacKeyboardAdapter : public KeyboardModule {
 public:
  MacKeyboardAdapter();
  ~MacKeyboardAdapter() override;
  MacKeyboardAdapter(const MacKeyboardAdapter&) = delete;
  MacKeyboardAdapter& operator=(const MacKeyboardAdapter&) = delete;

  static std::string _normalize_name(const std::optional<std::string>& name);
  void _dispatch_key_down(const std::string& key_name, bool allow_hotkeys = true,
                          const std::optional<std::string>& raw_key = std::nullopt);

  // In-app key binding.
  void _bind_tk_widget(QObject* root);
  bool offers_attach_tk_root() const override { return true; }
  void attach_tk_root(QObject* root) override;
  void _ensure_tk_binding();
  void _on_tk_key(const TkKeyEvent& event);

  // Global key event tap.
  bool global_tap_active();
  bool _ensure_event_tap(bool force = false);
  bool retry_event_tap();
  bool request_global_hotkey_permission(bool open_settings = true);
  void shutdown();

  using KeyboardModule::add_hotkey;
  std::optional<KeyHandle> add_hotkey(const std::string& hotkey, HotkeyCallback callback) override;
  KeyHandle hook(HookCallback callback) override;
  void unhook(const KeyHandle& handle) override;
  void unhook_all() override;
  void unhook_all_hotkeys();

 private:
  friend struct detail::AdapterRegistrations;

  struct TapStart;
  struct TapThread;
  struct TapContext;
  class TkFilter;

  void _tap_loop(Quartz* q, std::shared_ptr<TapStart> start, std::uint64_t generation);
  CGEventRef _cb(const std::shared_ptr<TapContext>& ctx, CGEventType ev_type, const CGEventRef& event);
  void retire(std::shared_ptr<TapThread> thread);
  void reap_retired();  // _lock held

  std::recursive_mutex _lock;
  std::map<std::string, std::vector<std::shared_ptr<const HotkeyCallback>>> _hotkeys;
  std::map<std::uint64_t, HookCallback> _hooks;  // tokens grow, so this is registration order
  bool _tap_started = false;
  double _last_tap_try = 0.0;
  CFMachPortRef _tap_port;
  CFRunLoopRef _tap_loop_ref;
  std::shared_ptr<TapThread> _tap_thread;
  std::set<QObject*> _tk_bound_roots;
  std::pair<std::string, double> _last_dispatch{"", 0.0};

  std::uint64_t next_token_ = 0;
  // Bumped by every tap start; a tap thread touches the shared state only while
  // its own start is the latest, so an old thread's exit never clears a newer one's.
  std::uint64_t tap_generation_ = 0;
  bool closing_ = false;
  std::vector<std::shared_ptr<TapThread>> retired_;
  std::unique_ptr<TkFilter> tk_filter_;
};

// The platform's keyboard object: the keyboard hook service on Windows, the
// one MacKeyboardAdapter of the process elsewhere (created once, also under
// concurrent first use, with its shutdown registered for process exit).
KeyboardModule& get_keyboard_module();
// Stops the macOS adapter, if one exists, and releases the keep-awake hold,
// the latter also when the adapter's shutdown fails.
void shutdown_mac_hooks();

}  // namespace os_bridge
