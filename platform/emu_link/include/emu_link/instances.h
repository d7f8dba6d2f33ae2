#pragma once
// The emulator instance behind a window, the back-ends that recognise one and
// the registry that asks them in turn.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/input_channel.h"
#include "common/process.h"

namespace emu_link {

using common::Hwnd;

// The one refusal of emulator discovery; the message is shown to the user.
class BackgroundUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EmulatorInstance {
  EmulatorInstance(std::string root, std::string manager, std::string adb, std::optional<std::string> dll, int index,
                   std::string serial, std::string kind = "mumu");
  virtual ~EmulatorInstance() = default;

  std::string kind;                // the back-end's name
  std::string root;                // install folder
  std::string manager;             // manager or console program
  std::string adb;                 // adb program of the install
  std::optional<std::string> dll;  // native screen library, when there is one
  int index = 0;                   // instance number in the multi-instance manager
  std::string serial;              // adb serial, host:port
};

struct MuMuInstance : EmulatorInstance {
  MuMuInstance(std::string root, std::string manager, std::string adb, std::optional<std::string> dll, int index,
               std::string serial);
};

using InstancePtr = std::shared_ptr<const EmulatorInstance>;

// Base of all back-ends. A back-end answers no value for a window that is not
// its own and throws BackgroundUnavailable for one it recognises but cannot use.
class EmulatorBackend {
 public:
  virtual ~EmulatorBackend() = default;
  virtual std::string name() const { return "generic"; }
  virtual InstancePtr locate(Hwnd hwnd, const std::optional<std::string>& exe_path);
};

using BackendPtr = std::shared_ptr<EmulatorBackend>;

// The registered back-ends in the order locate asks them (a snapshot).
std::vector<BackendPtr> backends();
// Replaces the registered back-end of the same name in place, or appends.
void register_backend(BackendPtr backend);

// The instance of an emulator window; cached per handle once found.
InstancePtr locate(Hwnd hwnd);

inline constexpr const char* NO_SUPPORTED_EMULATOR_MSG =
    "没找到受支持的模拟器安装目录(后台模式目前支持 MuMu 12 与雷电模拟器)";

namespace detail {

// Windows process-creation flag: the child gets no console window.
inline constexpr unsigned long CREATE_NO_WINDOW_FLAG = 0x08000000;
// Access right with which a window's process is opened to read its path.
inline constexpr unsigned long PROCESS_QUERY_LIMITED_INFORMATION_RIGHT = 0x1000;

// Creation flags for every child of this library (no console window on Windows, none elsewhere).
unsigned long _popen_flags();
// Runs a tool to the end with both outputs captured; throws common::ProcessStartError
// when it cannot start and common::ProcessTimeout (child killed) when it overruns.
common::CompletedProcess _run(const std::vector<std::string>& args, double timeout = 10.0);
// Full path of the executable that owns the window, or no value.
std::optional<std::string> _process_path(Hwnd hwnd);

}  // namespace detail

}  // namespace emu_link
