#pragma once
// A simulated macOS window server (os_bridge_sim; Quartz window lists and
// displays, AppKit applications and screens, libproc) that the macOS branches
// run over in tests. ScopedSimMac installs one and switches the platform to
// macOS.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/geometry.h"
#include "os_bridge/detail/bindings.h"
#include "os_bridge/detail/mac_state.h"
#include "os_bridge/quartz_binding.h"
#include "os_bridge/sim_event_system.h"
#include "os_bridge/sim_platform.h"

namespace os_bridge {

class SimWindowServer {
 public:
  // The program's own process: its windows are the ones added with this pid.
  // Not the test's real pid, which may be any of the pids a test makes up
  // (Wine hands out small ones).
  static constexpr int OWN_PID = 4000;

  SimWindowServer();
  ~SimWindowServer();
  SimWindowServer(const SimWindowServer&) = delete;
  SimWindowServer& operator=(const SimWindowServer&) = delete;

  // ---- window server ----
  // An ordinary window entry; its number is returned. Windows are listed in
  // the order they were added.
  CGWindowID add_window(int pid, std::string owner, std::string title, common::Rect bounds, bool on_screen = true,
                        int layer = 0);
  // An entry exactly as given (keys may be missing, null or odd).
  void add_entry(nlohmann::json entry);
  void set_on_screen(CGWindowID id, bool on_screen);
  void remove_window(CGWindowID id);
  void set_window_list_null(bool null_answer);
  void set_window_list_throws(bool throws);

  // ---- processes and applications ----
  // Path answered by proc_pidpath; libproc_answers false makes it answer 0.
  void add_process(int pid, std::string exe_path, bool libproc_answers = true);
  // None: no application in front.
  void set_frontmost_pid(std::optional<int> pid);
  // A running application; it becomes active that many isActive reads after an
  // activation request (-1: never).
  void add_application(int pid, bool active = false, int activate_after_reads = 0);
  bool application_active(int pid) const;
  void set_activation_constant(std::optional<unsigned long> value);

  // ---- displays and screens ----
  // The first is the main display.
  void set_displays(std::vector<CGRect> displays, CGError list_error = 0);
  void set_main_screen(std::optional<NSScreenFrames> screen);

  // ---- availability ----
  void set_quartz_available(bool available);
  void set_appkit_available(bool available);
  void set_libproc_loadable(bool loadable);
  // Held, a libproc load waits inside until let go: tests of concurrent
  // first use (libproc_loads counts the loads begun).
  void hold_libproc_load(bool held);
  int libproc_loads() const;
  // The `ps` program the macOS branches start ("ps" on PATH unless set).
  void set_ps_program(std::string path);
  std::string ps_program() const;

  // ---- what happened ----
  int count(std::string_view call) const;

  // The input side: pointer, events, permissions, the event tap, system tools.
  SimEventSystem& events() { return *events_; }

  Quartz* quartz();
  AppKit* appkit();
  LibProc* load_libproc();
  // The whole of it as the macOS branches reach it.
  detail::MacSystem& system();

 private:
  struct State;
  class SimSystem;
  class SimQuartz;
  class SimAppKit;
  class SimLibProc;
  class SimApp;
  std::shared_ptr<State> state_;
  std::unique_ptr<SimEventSystem> events_;
  std::unique_ptr<SimQuartz> quartz_;
  std::unique_ptr<SimAppKit> appkit_;
  std::unique_ptr<SimLibProc> libproc_;
  std::unique_ptr<SimSystem> system_;
};

// A fresh simulated window server, the macOS branches and the module state of
// load, for the scope.
class ScopedSimMac {
 public:
  ScopedSimMac();
  ~ScopedSimMac();
  ScopedSimMac(const ScopedSimMac&) = delete;
  ScopedSimMac& operator=(const ScopedSimMac&) = delete;
  SimWindowServer& operator*() { return *server_; }
  SimWindowServer* operator->() { return server_.get(); }

 private:
  std::unique_ptr<SimWindowServer> server_;
  detail::MacSystem* previous_;
  ScopedSimPlatform platform_;
};

}  // namespace os_bridge
