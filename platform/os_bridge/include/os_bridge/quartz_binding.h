#pragma once
// The macOS services the window layer reaches: Quartz (CoreGraphics window
// lists and displays), AppKit (bound at the call) and libproc. Real on macOS,
// the simulated window server in tests; none elsewhere. New calls are added as
// further virtual members.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "os_bridge/platform.h"

namespace os_bridge {

struct CGPoint {
  double x = 0.0;
  double y = 0.0;
};
struct CGSize {
  double width = 0.0;
  double height = 0.0;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
using CGDirectDisplayID = std::uint32_t;
using CGWindowID = std::uint32_t;
using CGError = std::int32_t;

inline constexpr std::uint32_t kCGWindowListOptionAll = 0;
inline constexpr std::uint32_t kCGWindowListOptionOnScreenOnly = 1u << 0;
inline constexpr std::uint32_t kCGWindowListOptionIncludingWindow = 1u << 3;
inline constexpr std::uint32_t kCGWindowListExcludeDesktopElements = 1u << 4;
inline constexpr CGWindowID kCGNullWindowID = 0;

// Quartz events and Core Foundation run-loop objects, released when the last
// reference goes. A null pointer is the platform's NULL.
using CGEventRef = std::shared_ptr<void>;
using CFMachPortRef = std::shared_ptr<void>;
using CFRunLoopSourceRef = std::shared_ptr<void>;
using CFRunLoopRef = std::shared_ptr<void>;
using CGEventType = std::uint32_t;
using CGEventMask = std::uint64_t;
using CGEventFlags = std::uint64_t;

inline constexpr CGEventType kCGEventLeftMouseDown = 1;
inline constexpr CGEventType kCGEventLeftMouseUp = 2;
inline constexpr CGEventType kCGEventMouseMoved = 5;
inline constexpr CGEventType kCGEventLeftMouseDragged = 6;
inline constexpr CGEventType kCGEventKeyDown = 10;
inline constexpr CGEventType kCGEventKeyUp = 11;
inline constexpr CGEventType kCGEventFlagsChanged = 12;
inline constexpr std::uint32_t kCGMouseButtonLeft = 0;
inline constexpr std::uint32_t kCGHIDEventTap = 0;
inline constexpr std::uint32_t kCGSessionEventTap = 1;
inline constexpr std::uint32_t kCGHeadInsertEventTap = 0;
inline constexpr std::uint32_t kCGEventTapOptionListenOnly = 1;
inline constexpr std::uint32_t kCGKeyboardEventAutorepeat = 8;
inline constexpr std::uint32_t kCGKeyboardEventKeycode = 9;

// The tap callback: (proxy, event type, event, user data) -> the event handed back.
using CGEventTapCallBack = std::function<CGEventRef(void*, CGEventType, CGEventRef, void*)>;

class Quartz {
 public:
  virtual ~Quartz() = default;
  // The window server's entries, each a dictionary under the window server's
  // own keys ("kCGWindowNumber", "kCGWindowBounds" with "X" "Y" "Width"
  // "Height", ...), as a JSON array; none for a null answer. May throw.
  virtual std::optional<nlohmann::json> CGWindowListCopyWindowInfo(std::uint32_t option, CGWindowID relative) = 0;
  virtual CGDirectDisplayID CGMainDisplayID() = 0;
  virtual CGRect CGDisplayBounds(CGDirectDisplayID display) = 0;
  // Up to max_displays ids into displays; their number into *count.
  virtual CGError CGGetActiveDisplayList(std::uint32_t max_displays, CGDirectDisplayID* displays,
                                         std::uint32_t* count) = 0;

  // Whether the running system offers a function or constant of this set by
  // its platform name; the callers test before each use.
  virtual bool has(std::string_view name) = 0;
  // A constant's platform value; none when the binding lacks the name.
  virtual std::optional<std::uint64_t> constant(std::string_view name) = 0;

  // Events and their posting. Each may throw.
  virtual CGEventRef CGEventCreate(void* source) = 0;
  virtual CGPoint CGEventGetLocation(const CGEventRef& event) = 0;
  virtual CGEventRef CGEventCreateMouseEvent(void* source, CGEventType type, CGPoint point, std::uint32_t button) = 0;
  virtual CGEventRef CGEventCreateKeyboardEvent(void* source, std::uint16_t code, bool down) = 0;
  virtual void CGEventPost(std::uint32_t tap, const CGEventRef& event) = 0;
  virtual std::int64_t CGEventGetIntegerValueField(const CGEventRef& event, std::uint32_t field) = 0;
  virtual CGEventFlags CGEventGetFlags(const CGEventRef& event) = 0;

  // Privacy permissions.
  virtual bool AXIsProcessTrusted() = 0;
  virtual bool CGPreflightListenEventAccess() = 0;
  virtual bool CGPreflightScreenCaptureAccess() = 0;
  virtual bool CGRequestListenEventAccess() = 0;
  virtual bool CGRequestScreenCaptureAccess() = 0;

  // The listen-only event tap and the run loop it runs on.
  virtual CGEventMask CGEventMaskBit(CGEventType type) = 0;
  virtual CFMachPortRef CGEventTapCreate(std::uint32_t tap, std::uint32_t place, std::uint32_t options,
                                         CGEventMask mask, CGEventTapCallBack callback, void* user_info) = 0;
  virtual void CGEventTapEnable(const CFMachPortRef& tap, bool enable) = 0;
  virtual CFRunLoopSourceRef CFMachPortCreateRunLoopSource(void* allocator, const CFMachPortRef& port, long order) = 0;
  virtual CFRunLoopRef CFRunLoopGetCurrent() = 0;
  // mode none: kCFRunLoopCommonModes.
  virtual void CFRunLoopAddSource(const CFRunLoopRef& loop, const CFRunLoopSourceRef& source) = 0;
  virtual void CFRunLoopRun() = 0;
  virtual void CFRunLoopStop(const CFRunLoopRef& loop) = 0;
};

// None off macOS or when Quartz cannot be bound; never throws.
Quartz* _quartz();

class NSRunningApplication {
 public:
  virtual ~NSRunningApplication() = default;
  virtual int processIdentifier() = 0;
  virtual bool isActive() = 0;
  virtual bool activateWithOptions(unsigned long options) = 0;
};

struct NSScreenFrames {
  CGRect frame;  // bottom-up AppKit coordinates
  CGRect visibleFrame;
};

class AppKit {
 public:
  virtual ~AppKit() = default;
  // NSWorkspace.sharedWorkspace.frontmostApplication; none when no app is in front.
  virtual std::shared_ptr<NSRunningApplication> frontmostApplication() = 0;
  virtual std::shared_ptr<NSRunningApplication> runningApplicationWithProcessIdentifier(int pid) = 0;
  // None when AppKit does not supply the constant.
  virtual std::optional<unsigned long> NSApplicationActivateIgnoringOtherApps() = 0;
  // NSScreen.mainScreen's frame and visibleFrame; none without a main screen.
  virtual std::optional<NSScreenFrames> mainScreen() = 0;
  // NSApp.appearance = the dark Aqua appearance; false when it cannot be had.
  virtual bool useDarkAquaAppearance() = 0;
};

class LibProc {
 public:
  virtual ~LibProc() = default;
  virtual int proc_pidpath(int pid, void* buffer, std::uint32_t buffer_size) = 0;
};

// ApplicationServices, where Accessibility's AXIsProcessTrusted lives.
class ApplicationServices {
 public:
  virtual ~ApplicationServices() = default;
  virtual bool has(std::string_view name) = 0;
  virtual bool AXIsProcessTrusted() = 0;
};

namespace detail {
// AppKit as bound at the call; throws when it cannot be bound.
AppKit& bind_appkit();
// ApplicationServices as bound at the call; throws when it cannot be bound.
ApplicationServices& bind_application_services();
}  // namespace detail

}  // namespace os_bridge
