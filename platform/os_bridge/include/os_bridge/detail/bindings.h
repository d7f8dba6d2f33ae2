#pragma once
// Where the window layer's platform comes from. The build's own is chosen
// once, in CMake: the Win32 calls on Windows, the macOS services on macOS,
// neither elsewhere. The simulations of os_bridge_sim (the Linux development
// program and the tests) install theirs here; the program's own code never
// calls these.

#include <functional>
#include <string>

#include "os_bridge/quartz_binding.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge::detail {

// Which branches is_win() and is_mac() choose: the build's own, or another
// platform's.
enum class PlatformBranches { build, windows, macos, other };

// Returns the setting it replaces.
PlatformBranches set_platform_branches(PlatformBranches branches);

// Puts `binding` behind _w32() and returns the one it replaces; null leaves
// none.
const Win32Binding* install_w32_binding(const Win32Binding* binding);

// Everything the macOS branches reach besides the calls themselves: the
// Quartz set, AppKit, ApplicationServices, libproc and the system tools.
class MacSystem {
 public:
  virtual ~MacSystem() = default;
  // None when Quartz cannot be bound. May throw.
  virtual Quartz* quartz() = 0;
  // None when AppKit cannot be bound.
  virtual AppKit* appkit() = 0;
  // None when ApplicationServices cannot be bound.
  virtual ApplicationServices* application_services() = 0;
  // AXIsProcessTrusted of the framework loaded by path; none when it does not
  // load or lacks the call.
  virtual std::function<bool()> load_ax_framework(const std::string& path) = 0;
  // libproc bound from "/usr/lib/libproc.dylib"; none when it cannot be.
  virtual LibProc* load_libproc() = 0;
  // This program's process id as the window server and libproc know it.
  virtual long long own_pid() = 0;
  // The system tools the services start.
  virtual std::string ps_program() = 0;
  virtual std::string caffeinate_program() = 0;
  virtual std::string open_program() = 0;
};

// Puts `system` behind the macOS branches and returns the one it replaces;
// null leaves none.
MacSystem* install_mac_system(MacSystem* system);

}  // namespace os_bridge::detail
