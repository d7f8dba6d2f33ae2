#pragma once
// A simulated Win32 desktop (os_bridge_sim): the binding the Linux
// development program and the tests install behind _w32(), filled in by them. Windows have handles, titles, outer and
// client rectangles, children, visibility, minimised state, an owner process
// and a thread; activation and moving change it as the real system would, and
// it can be told to refuse. Safe to use from several threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geometry.h"
#include "os_bridge/desktop.h"
#include "os_bridge/sim_platform.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge {

enum class ForegroundPolicy {
  allow,           // SetForegroundWindow always works
  require_attach,  // only while the caller is attached to the foreground thread's input
  refuse,          // the foreground lock never yields
};

class SimDesktop {
 public:
  // What GetCurrentProcessId answers: the program's own windows are the ones
  // added with this pid.
  static constexpr wt::DWORD OWN_PID = 4000;

  // One 1920 x 1080 monitor with a 40 px taskbar at the bottom.
  SimDesktop();
  ~SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // ---- processes ----
  // exe_path is UTF-8; the binding hands it out as UTF-16.
  void add_process(wt::DWORD pid, std::string exe_path);
  void set_process_openable(wt::DWORD pid, bool openable);
  // Open process handles not closed yet.
  int open_process_handles() const;

  // ---- windows ----
  // A top-level window; client area given in screen coordinates, else the outer
  // frame less an 8 px border and a 31 px title bar. thread 0 takes a new id.
  wt::HWND add_window(std::string title, common::Rect outer, std::optional<common::Rect> client = std::nullopt,
                      wt::DWORD pid = 0, wt::DWORD thread = 0);
  // A child of any window, rectangle in screen coordinates.
  wt::HWND add_child(wt::HWND parent, common::Rect rect, bool visible = true, std::string title = {});
  void destroy_window(wt::HWND hwnd);
  void set_visible(wt::HWND hwnd, bool visible);
  void set_iconic(wt::HWND hwnd, bool iconic);
  void set_title(wt::HWND hwnd, std::string title);
  void set_window_thread(wt::HWND hwnd, wt::DWORD thread);
  bool iconic(wt::HWND hwnd) const;
  std::optional<common::Rect> outer_rect(wt::HWND hwnd) const;
  // Top-level windows, front first.
  std::vector<wt::HWND> z_order() const;

  // ---- foreground and input ----
  void set_foreground(wt::HWND hwnd);
  wt::HWND foreground() const;
  void set_foreground_policy(ForegroundPolicy policy);
  // A granted foreground change shows only after this many GetForegroundWindow reads.
  void set_foreground_delay(int reads);
  void set_refuse_attach(bool refuse);
  // Attachments currently in force (attach, attach_to).
  std::vector<std::pair<wt::DWORD, wt::DWORD>> attachments() const;
  // The simulated id of the calling OS thread (what GetCurrentThreadId answers).
  wt::DWORD calling_thread_id();
  void set_cursor_pos(int x, int y);
  // SendInput records as inserted, in order.
  std::vector<wt::INPUT> sent_inputs() const;
  // Of those: left-button presses, left-button releases, keyboard records.
  struct InputCounts {
    int downs = 0;
    int ups = 0;
    int keys = 0;
  };
  InputCounts input_counts() const;
  // SendInput inserts nothing while set.
  void set_refuse_input(bool refuse);
  // SendInput stops at the first record the predicate refuses (none: all pass).
  void set_refuse_record(std::function<bool(const wt::INPUT&)> refuse);
  // Hears every inserted record with the cursor after it, on the sending
  // thread, outside the desktop's lock (none: nobody listens).
  void set_input_observer(std::function<void(const wt::INPUT&, wt::POINT)> observer);
  wt::POINT cursor_pos() const;
  // The rectangle ClipCursor holds the cursor in; none while unclipped.
  std::optional<wt::RECT> cursor_clip() const;
  void set_refuse_clip(bool refuse);
  // GetCursorPos fails while set.
  void set_refuse_cursor_read(bool refuse);
  // SetProcessDpiAwareness's HRESULT; none: shcore cannot be reached. 0 at start.
  void set_dpi_awareness_answer(std::optional<std::int32_t> hresult);
  void set_refuse_dpi_aware(bool refuse);
  bool left_button_down() const;

  // ---- power ----
  // The standing execution state (the last continuous request); 0 at start.
  wt::DWORD execution_state() const;
  // Every SetThreadExecutionState argument, in order.
  std::vector<wt::DWORD> execution_state_calls() const;
  void set_refuse_execution_state(bool refuse);

  // ---- message boxes ----
  // What MessageBoxW was given, in order; each box shown is answered OK at once.
  struct Box {
    wt::HWND owner = 0;
    std::string caption;
    std::string text;
    wt::UINT type = 0;
    // False: refused (below), MessageBoxW answered 0.
    bool shown = true;
  };
  std::vector<Box> message_boxes() const;
  // Which boxes cannot be shown: none; the caller's own, as on a system that
  // makes no window for the program, where the system still shows a service
  // notification itself; or every box.
  enum class BoxRefusal { none, own, every };
  void set_box_refusal(BoxRefusal refusal);

  // ---- the shell and the system's messages ----
  // What ShellExecuteW was asked, in order, in UTF-8 (an operation,
  // parameters or folder not given: empty), and whether it was taken.
  struct ShellRequest {
    std::string operation;
    std::string file;
    std::string parameters;
    std::string directory;
    int show = 0;
    bool taken = true;
  };
  std::vector<ShellRequest> shell_requests() const;
  // How the shell answers from now on: every request taken (none), or each
  // refused with ShellExecuteW's `answer` (32 or less) and the code it leaves
  // for the caller's GetLastError (0: none).
  struct ShellRefusal {
    wt::HINSTANCE answer = 2;
    wt::DWORD last_error = 2;
  };
  void set_shell_refusal(std::optional<ShellRefusal> refusal);
  // FormatMessageW's text of a system code, as a Chinese Windows words it
  // (the common codes are known at start); none: the system has no such
  // message.
  void set_system_message(wt::DWORD code, std::optional<std::string> text);

  // ---- monitors ----
  // The first is the primary monitor.
  void set_monitors(std::vector<common::Rect> monitors);
  void set_work_area(WorkArea area);
  void set_refuse_work_area(bool refuse);

  // ---- refusals ----
  void set_refuse_moves(bool refuse);
  // EnumChildWindows stops and fails after this many callbacks (-1: never).
  void set_enum_fail_after(int callbacks);
  // EnumChildWindows raises while set, as a fault inside the call would.
  void set_enum_raises(bool raises);

  // ---- what happened ----
  // The last CALLS_KEPT calls since the last clear, in order; count() counts
  // them all.
  std::vector<std::string> calls() const;
  static constexpr std::size_t CALLS_KEPT = 20000;
  int count(std::string_view call) const;
  void clear_calls();

  const Win32Binding& binding() const { return binding_; }

 private:
  struct State;
  friend class SimUser32;
  friend class SimKernel32;
  friend class SimShell32;
  std::unique_ptr<State> state_;
  std::unique_ptr<User32> user32_;
  std::unique_ptr<Kernel32> kernel32_;
  std::unique_ptr<Shell32> shell32_;
  Win32Binding binding_;
};

// Installs a fresh simulated desktop behind _w32() (and the Windows branches)
// for the scope.
class ScopedSimDesktop {
 public:
  ScopedSimDesktop();
  ~ScopedSimDesktop();
  ScopedSimDesktop(const ScopedSimDesktop&) = delete;
  ScopedSimDesktop& operator=(const ScopedSimDesktop&) = delete;
  SimDesktop& operator*() { return *desktop_; }
  SimDesktop* operator->() { return desktop_.get(); }

 private:
  std::unique_ptr<SimDesktop> desktop_;
  const Win32Binding* previous_;
  SimPlatform previous_platform_;
};

// No Win32 binding behind the Windows branches for the scope, on every
// build: what the Linux build meets before a simulated desktop is installed,
// so the Windows build's tests reach the same fallbacks without the system.
class ScopedNoWin32 {
 public:
  ScopedNoWin32();
  ~ScopedNoWin32();
  ScopedNoWin32(const ScopedNoWin32&) = delete;
  ScopedNoWin32& operator=(const ScopedNoWin32&) = delete;

 private:
  const Win32Binding* previous_;
  SimPlatform previous_platform_;
};

}  // namespace os_bridge
