#pragma once
// The macOS services the window layer reaches: Quartz (CoreGraphics window
// lists and displays), AppKit (bound at the call) and libproc. Real on macOS,
// the simulated window server in tests; none elsewhere. New calls are added as
// further virtual members.

#include <cstdint>
#include <memory>
#include <optional>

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
};

class LibProc {
 public:
  virtual ~LibProc() = default;
  virtual int proc_pidpath(int pid, void* buffer, std::uint32_t buffer_size) = 0;
};

namespace detail {
// AppKit as bound at the call; throws when it cannot be bound.
AppKit& bind_appkit();
}  // namespace detail

}  // namespace os_bridge
