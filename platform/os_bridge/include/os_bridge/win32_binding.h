#pragma once
// The Win32 calls the window layer makes, as one binding object: plain
// user32/kernel32/shell32 calls on Windows; elsewhere none of the system's
// own, and the simulated desktop of os_bridge_sim where the development build
// or a test installs one. New calls are added as further virtual members of
// User32/Kernel32/Shell32.

#include <cstdint>
#include <optional>

#include "os_bridge/platform.h"

namespace os_bridge {

// The Win32 types the callers form arguments with and read results from.
namespace wt {
using HWND = std::int64_t;  // 0 is NULL
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using HANDLE = std::int64_t;  // 0 is NULL
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPARAM = std::int64_t;
using UINT = std::uint32_t;
// What ShellExecuteW answers: above 32 once the shell took the request, else
// its error code; never a real module handle.
using HINSTANCE = std::int64_t;
struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};
struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
// Callback of EnumWindows and EnumChildWindows; TRUE continues the enumeration.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
// SendInput's mouse and keyboard records inside its input record, laid out
// as the system's own. The mouse record, the largest, comes first so that
// value-initialising an INPUT zeroes all of it.
struct MOUSEINPUT {
  std::int32_t dx;
  std::int32_t dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  std::uintptr_t dwExtraInfo;  // ULONG_PTR
};
struct KEYBDINPUT {
  std::uint16_t wVk;
  std::uint16_t wScan;
  DWORD dwFlags;
  DWORD time;
  std::uintptr_t dwExtraInfo;  // ULONG_PTR
};
union INPUTUNION {
  MOUSEINPUT mi;
  KEYBDINPUT ki;
};
struct INPUT {
  DWORD type;
  INPUTUNION ii;
};
}  // namespace wt

// The Win32 constants the callers pass. Spelled in lower case inside wt:
// <windows.h> defines the upper-case names as macros, which would rewrite
// these declarations in any file that includes it first.
namespace wt {
inline constexpr DWORD process_query_limited_information = 0x1000;
// Child processes started without a console window.
inline constexpr DWORD create_no_window = 0x08000000;
inline constexpr DWORD es_continuous = 0x80000000;
inline constexpr DWORD es_system_required = 0x00000001;
inline constexpr DWORD es_display_required = 0x00000002;
inline constexpr int sw_hide = 0;
inline constexpr int sw_show = 5;
inline constexpr int sw_minimize = 6;
inline constexpr int sw_restore = 9;
inline constexpr UINT swp_nosize = 0x0001;
inline constexpr UINT swp_nozorder = 0x0004;
inline constexpr UINT swp_noactivate = 0x0010;
inline constexpr UINT ga_root = 2;
inline constexpr UINT spi_getworkarea = 0x30;
inline constexpr int sm_cxscreen = 0;
inline constexpr int sm_cyscreen = 1;
inline constexpr int sm_xvirtualscreen = 76;
inline constexpr int sm_yvirtualscreen = 77;
inline constexpr int sm_cxvirtualscreen = 78;
inline constexpr int sm_cyvirtualscreen = 79;
inline constexpr DWORD input_mouse = 0;
inline constexpr DWORD input_keyboard = 1;
inline constexpr DWORD keyeventf_extendedkey = 0x0001;
inline constexpr DWORD keyeventf_keyup = 0x0002;
inline constexpr DWORD keyeventf_scancode = 0x0008;
// SetProcessDpiAwareness's per-monitor awareness.
inline constexpr int process_per_monitor_dpi_aware = 2;
inline constexpr DWORD mouseeventf_move = 0x0001;
inline constexpr DWORD mouseeventf_leftdown = 0x0002;
inline constexpr DWORD mouseeventf_leftup = 0x0004;
inline constexpr DWORD mouseeventf_virtualdesk = 0x4000;
inline constexpr DWORD mouseeventf_absolute = 0x8000;
// A message box with one OK button and the error sign; its OK answer.
inline constexpr UINT mb_ok = 0x0;
inline constexpr UINT mb_iconerror = 0x10;
// Shown by the system on the active desktop, not by the caller, which may
// have no window of its own (owner 0).
inline constexpr UINT mb_service_notification = 0x00200000;
inline constexpr int idok = 1;
inline constexpr int sw_shownormal = 1;
// ShellExecuteW's error answers (SE_ERR_*) that are no Win32 error code of
// the same number.
inline constexpr HINSTANCE se_err_share = 26;
inline constexpr HINSTANCE se_err_associncomplete = 27;
inline constexpr HINSTANCE se_err_ddetimeout = 28;
inline constexpr HINSTANCE se_err_ddefail = 29;
inline constexpr HINSTANCE se_err_ddebusy = 30;
inline constexpr HINSTANCE se_err_noassoc = 31;
inline constexpr HINSTANCE se_err_dllnotfound = 32;
// The Win32 error codes those stand for.
inline constexpr DWORD error_not_enough_memory = 8;
inline constexpr DWORD error_sharing_violation = 32;
inline constexpr DWORD error_no_association = 1155;
inline constexpr DWORD error_dde_fail = 1156;
inline constexpr DWORD error_dll_not_found = 1157;
// FormatMessageW: the system's own message table, its "%1" left as written.
inline constexpr DWORD format_message_from_system = 0x00001000;
inline constexpr DWORD format_message_ignore_inserts = 0x00000200;
}  // namespace wt

class User32 {
 public:
  virtual ~User32() = default;
  virtual wt::HWND GetForegroundWindow() = 0;
  // Thread id of the window's thread; the owning process id into *pid when given.
  virtual wt::DWORD GetWindowThreadProcessId(wt::HWND hwnd, wt::DWORD* pid) = 0;
  virtual wt::BOOL AttachThreadInput(wt::DWORD attach, wt::DWORD attach_to, wt::BOOL do_attach) = 0;
  virtual wt::BOOL SetForegroundWindow(wt::HWND hwnd) = 0;
  virtual wt::BOOL IsWindow(wt::HWND hwnd) = 0;
  virtual wt::BOOL IsIconic(wt::HWND hwnd) = 0;
  virtual wt::BOOL ShowWindow(wt::HWND hwnd, int cmd) = 0;
  virtual wt::BOOL BringWindowToTop(wt::HWND hwnd) = 0;
  virtual wt::BOOL SetWindowPos(wt::HWND hwnd, wt::HWND insert_after, int x, int y, int cx, int cy, wt::UINT flags) = 0;
  virtual wt::BOOL GetWindowRect(wt::HWND hwnd, wt::RECT* rect) = 0;
  virtual wt::BOOL GetClientRect(wt::HWND hwnd, wt::RECT* rect) = 0;
  virtual wt::BOOL ClientToScreen(wt::HWND hwnd, wt::POINT* point) = 0;
  virtual wt::BOOL EnumChildWindows(wt::HWND parent, wt::WNDENUMPROC proc, wt::LPARAM lparam) = 0;
  virtual wt::BOOL IsWindowVisible(wt::HWND hwnd) = 0;
  virtual wt::HWND GetAncestor(wt::HWND hwnd, wt::UINT flags) = 0;
  virtual int GetWindowTextLengthW(wt::HWND hwnd) = 0;
  virtual int GetWindowTextW(wt::HWND hwnd, wt::LPWSTR buffer, int max_count) = 0;
  virtual wt::BOOL SystemParametersInfoW(wt::UINT action, wt::UINT uiparam, void* pvparam, wt::UINT winini) = 0;
  virtual int GetSystemMetrics(int index) = 0;
  virtual wt::BOOL GetCursorPos(wt::POINT* point) = 0;
  // The window under a screen point; 0 over none.
  virtual wt::HWND WindowFromPoint(wt::POINT point) = 0;
  // Number of records inserted into the input stream; size is sizeof(wt::INPUT).
  virtual wt::UINT SendInput(wt::UINT count, wt::INPUT* inputs, int size) = 0;
  virtual wt::BOOL SetCursorPos(int x, int y) = 0;
  // Null releases the clip.
  virtual wt::BOOL ClipCursor(const wt::RECT* rect) = 0;
  // Every top-level window, front first; the callback's FALSE stops it.
  virtual wt::BOOL EnumWindows(wt::WNDENUMPROC proc, wt::LPARAM lparam) = 0;
  virtual wt::BOOL SetProcessDPIAware() = 0;
  // shcore's SetProcessDpiAwareness, looked up at the call: its HRESULT, or
  // none when the library or the function cannot be reached.
  virtual std::optional<std::int32_t> SetProcessDpiAwareness(int value) = 0;
  // The system's own box: it needs no window of the caller. Waits for the
  // user; the button chosen, 0 when no box could be shown.
  virtual int MessageBoxW(wt::HWND owner, wt::LPCWSTR text, wt::LPCWSTR caption, wt::UINT type) = 0;
};

class Kernel32 {
 public:
  virtual ~Kernel32() = default;
  virtual wt::HANDLE OpenProcess(wt::DWORD access, wt::BOOL inherit, wt::DWORD pid) = 0;
  // *size: buffer size in UTF-16 units on entry, path length on success.
  virtual wt::BOOL QueryFullProcessImageNameW(wt::HANDLE process, wt::DWORD flags, wt::LPWSTR buffer,
                                              wt::DWORD* size) = 0;
  virtual wt::BOOL CloseHandle(wt::HANDLE handle) = 0;
  virtual wt::DWORD GetCurrentThreadId() = 0;
  virtual wt::DWORD GetCurrentProcessId() = 0;
  // The previous execution state; 0 on failure.
  virtual wt::DWORD SetThreadExecutionState(wt::DWORD flags) = 0;
  // The calling thread's last error code, and setting it.
  virtual wt::DWORD GetLastError() = 0;
  virtual void SetLastError(wt::DWORD code) = 0;
  // The text of a message into `buffer` (`size` UTF-16 units, its end
  // included), `arguments` a va_list* or null; the units written without the
  // end, 0 when there is no such message or it does not fit.
  virtual wt::DWORD FormatMessageW(wt::DWORD flags, const void* source, wt::DWORD message_id, wt::DWORD language_id,
                                   wt::LPWSTR buffer, wt::DWORD size, void* arguments) = 0;
};

class Shell32 {
 public:
  virtual ~Shell32() = default;
  // Asks the shell to carry out `operation` (null: the default action) on a
  // file, folder or address, without waiting for the program it starts.
  virtual wt::HINSTANCE ShellExecuteW(wt::HWND owner, wt::LPCWSTR operation, wt::LPCWSTR file, wt::LPCWSTR parameters,
                                      wt::LPCWSTR directory, int show) = 0;
};

struct Win32Binding {
  User32* user32 = nullptr;
  Kernel32* kernel32 = nullptr;
  Shell32* shell32 = nullptr;
};

// The Win32 binding in force, the same object on every call until another is
// installed (os_bridge/detail/bindings.h); none when the Windows branches are
// not in force. Throws std::logic_error when they are and no binding stands
// behind them (the Linux build before a simulated desktop is installed).
const Win32Binding* _w32();

}  // namespace os_bridge
