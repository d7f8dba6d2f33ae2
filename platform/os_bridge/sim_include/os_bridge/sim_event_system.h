#pragma once
// The simulated macOS input side (os_bridge_sim) behind the simulated window
// server's Quartz set: the pointer, posted mouse and key events, the privacy
// permissions, the listen-only event tap with its run loops, and the system
// tools the input services start. Safe to use from several threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os_bridge/quartz_binding.h"

namespace os_bridge {

struct SimPostedEvent {
  CGEventType type = 0;
  CGPoint point;
  int code = -1;  // key events
  bool down = false;
  double at = 0.0;  // common::monotonic() when posted
};

inline constexpr CGEventType kSimTapDisabledByTimeout = 0xFFFFFFFEu;
inline constexpr CGEventType kSimTapDisabledByUserInput = 0xFFFFFFFFu;

class SimEventSystem {
 public:
  SimEventSystem();
  ~SimEventSystem();
  SimEventSystem(const SimEventSystem&) = delete;
  SimEventSystem& operator=(const SimEventSystem&) = delete;

  // ---- binding contents ----
  // Names the Quartz set lacks. AXIsProcessTrusted is missing by default, as
  // on the real system.
  void set_missing(const std::string& name, bool missing = true);
  bool has(std::string_view name) const;
  void set_constant(const std::string& name, std::uint64_t value);
  std::optional<std::uint64_t> constant(std::string_view name) const;
  // The nth call of that name from now on throws (1: the next one).
  void fail_call(const std::string& name, int nth = 1);

  // ---- pointer and posted events ----
  void set_cursor(double x, double y);
  CGPoint cursor() const;
  // CGEventCreate answers null while set.
  void set_event_create_null(bool null_answer);
  std::vector<SimPostedEvent> posted() const;
  void clear_posted();

  // ---- permissions ----
  void set_accessibility(bool granted);
  void set_listen_access(bool granted);
  void set_screen_capture(bool granted);
  // A request grants its permission at once while set.
  void set_request_grants(bool grants);
  // The ApplicationServices binding: available, and whether it has the call.
  void set_application_services(bool available, bool has_ax = true);
  // The framework loaded by path for the Accessibility check.
  void set_ax_framework_loadable(bool loadable);
  int ax_framework_loads() const;

  // ---- the event tap ----
  void set_tap_refused(bool refused);
  // CGEventTapCreate waits while the gate is closed.
  void set_tap_create_gate(bool closed);
  // CFRunLoopRun returns at once while set.
  void set_run_loop_returns_at_once(bool at_once);
  // Taps created and not yet given up by their thread's run loop.
  bool tap_enabled() const;
  // A key-down (or another event type) through the enabled tap, on the tap's
  // thread; waits until the callback has returned. False when no enabled tap
  // runs.
  bool deliver(CGEventType type, int code = 0, CGEventFlags flags = 0, bool autorepeat = false);
  bool deliver_key(int code, CGEventFlags flags = 0, bool autorepeat = false) {
    return deliver(kCGEventKeyDown, code, flags, autorepeat);
  }
  // The system switches the tap off and tells its callback so.
  bool disable_tap(CGEventType reason = kSimTapDisabledByTimeout);
  // Run loops running now.
  int running_loops() const;

  // ---- system tools ----
  void set_caffeinate_program(std::string path);
  std::string caffeinate_program() const;
  void set_open_program(std::string path);
  std::string open_program() const;

  int count(std::string_view call) const;

  ApplicationServices* application_services();
  // None when the framework does not load.
  std::function<bool()> load_ax_framework(const std::string& path);

  // ---- the calls the simulated Quartz set forwards here ----
  CGEventRef CGEventCreate(void* source);
  CGPoint CGEventGetLocation(const CGEventRef& event);
  CGEventRef CGEventCreateMouseEvent(void* source, CGEventType type, CGPoint point, std::uint32_t button);
  CGEventRef CGEventCreateKeyboardEvent(void* source, std::uint16_t code, bool down);
  void CGEventPost(std::uint32_t tap, const CGEventRef& event);
  std::int64_t CGEventGetIntegerValueField(const CGEventRef& event, std::uint32_t field);
  CGEventFlags CGEventGetFlags(const CGEventRef& event);
  bool AXIsProcessTrusted();
  bool CGPreflightListenEventAccess();
  bool CGPreflightScreenCaptureAccess();
  bool CGRequestListenEventAccess();
  bool CGRequestScreenCaptureAccess();
  CGEventMask CGEventMaskBit(CGEventType type);
  CFMachPortRef CGEventTapCreate(std::uint32_t tap, std::uint32_t place, std::uint32_t options, CGEventMask mask,
                                 CGEventTapCallBack callback, void* user_info);
  void CGEventTapEnable(const CFMachPortRef& tap, bool enable);
  CFRunLoopSourceRef CFMachPortCreateRunLoopSource(void* allocator, const CFMachPortRef& port, long order);
  CFRunLoopRef CFRunLoopGetCurrent();
  void CFRunLoopAddSource(const CFRunLoopRef& loop, const CFRunLoopSourceRef& source);
  void CFRunLoopRun();
  void CFRunLoopStop(const CFRunLoopRef& loop);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<ApplicationServices> as_;
};

}  // namespace os_bridge
