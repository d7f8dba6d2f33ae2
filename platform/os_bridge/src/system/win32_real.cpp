// The Win32 binding on Windows: plain calls of user32, kernel32 and shell32.
#include <windows.h>

#include <shellapi.h>

#include "win32_system.h"

namespace os_bridge {

namespace {

::HWND h_of(wt::HWND h) { return reinterpret_cast<::HWND>(static_cast<INT_PTR>(h)); }
wt::HWND h_out(::HWND h) { return static_cast<wt::HWND>(reinterpret_cast<INT_PTR>(h)); }
::HANDLE handle_of(wt::HANDLE h) { return reinterpret_cast<::HANDLE>(static_cast<INT_PTR>(h)); }
wt::HANDLE handle_out(::HANDLE h) { return static_cast<wt::HANDLE>(reinterpret_cast<INT_PTR>(h)); }

wt::RECT rect_out(const ::RECT& r) {
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), static_cast<std::int32_t>(r.right),
          static_cast<std::int32_t>(r.bottom)};
}
wt::POINT point_out(const ::POINT& p) { return {static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)}; }

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 at the Win32 boundary");

struct EnumThunk {
  wt::WNDENUMPROC proc;
  wt::LPARAM lparam;
};

BOOL CALLBACK enum_thunk(::HWND window, LPARAM lparam) {
  auto* t = reinterpret_cast<EnumThunk*>(lparam);
  return t->proc(h_out(window), t->lparam) ? TRUE : FALSE;
}

class RealUser32 : public User32 {
 public:
  wt::HWND GetForegroundWindow() override { return h_out(::GetForegroundWindow()); }
  wt::DWORD GetWindowThreadProcessId(wt::HWND hwnd, wt::DWORD* pid) override {
    DWORD p = 0;
    DWORD tid = ::GetWindowThreadProcessId(h_of(hwnd), pid ? &p : nullptr);
    if (pid) *pid = p;
    return tid;
  }
  wt::BOOL AttachThreadInput(wt::DWORD attach, wt::DWORD attach_to, wt::BOOL do_attach) override {
    return ::AttachThreadInput(attach, attach_to, do_attach);
  }
  wt::BOOL SetForegroundWindow(wt::HWND hwnd) override { return ::SetForegroundWindow(h_of(hwnd)); }
  wt::BOOL IsWindow(wt::HWND hwnd) override { return ::IsWindow(h_of(hwnd)); }
  wt::BOOL IsIconic(wt::HWND hwnd) override { return ::IsIconic(h_of(hwnd)); }
  wt::BOOL ShowWindow(wt::HWND hwnd, int cmd) override { return ::ShowWindow(h_of(hwnd), cmd); }
  wt::BOOL BringWindowToTop(wt::HWND hwnd) override { return ::BringWindowToTop(h_of(hwnd)); }
  wt::BOOL SetWindowPos(wt::HWND hwnd, wt::HWND insert_after, int x, int y, int cx, int cy, wt::UINT flags) override {
    return ::SetWindowPos(h_of(hwnd), h_of(insert_after), x, y, cx, cy, flags);
  }
  wt::BOOL GetWindowRect(wt::HWND hwnd, wt::RECT* rect) override {
    ::RECT r{};
    BOOL ok = ::GetWindowRect(h_of(hwnd), &r);
    if (ok) *rect = rect_out(r);
    return ok;
  }
  wt::BOOL GetClientRect(wt::HWND hwnd, wt::RECT* rect) override {
    ::RECT r{};
    BOOL ok = ::GetClientRect(h_of(hwnd), &r);
    if (ok) *rect = rect_out(r);
    return ok;
  }
  wt::BOOL ClientToScreen(wt::HWND hwnd, wt::POINT* point) override {
    ::POINT p{point->x, point->y};
    BOOL ok = ::ClientToScreen(h_of(hwnd), &p);
    if (ok) *point = point_out(p);
    return ok;
  }
  wt::BOOL EnumChildWindows(wt::HWND parent, wt::WNDENUMPROC proc, wt::LPARAM lparam) override {
    EnumThunk thunk{proc, lparam};
    return ::EnumChildWindows(h_of(parent), &enum_thunk, reinterpret_cast<LPARAM>(&thunk));
  }
  wt::BOOL IsWindowVisible(wt::HWND hwnd) override { return ::IsWindowVisible(h_of(hwnd)); }
  wt::HWND GetAncestor(wt::HWND hwnd, wt::UINT flags) override { return h_out(::GetAncestor(h_of(hwnd), flags)); }
  int GetWindowTextLengthW(wt::HWND hwnd) override { return ::GetWindowTextLengthW(h_of(hwnd)); }
  int GetWindowTextW(wt::HWND hwnd, wt::LPWSTR buffer, int max_count) override {
    return ::GetWindowTextW(h_of(hwnd), reinterpret_cast<wchar_t*>(buffer), max_count);
  }
  wt::BOOL SystemParametersInfoW(wt::UINT action, wt::UINT uiparam, void* pvparam, wt::UINT winini) override {
    if (action == wt::spi_getworkarea) {
      ::RECT r{};
      BOOL ok = ::SystemParametersInfoW(action, uiparam, &r, winini);
      if (ok) *static_cast<wt::RECT*>(pvparam) = rect_out(r);
      return ok;
    }
    return ::SystemParametersInfoW(action, uiparam, pvparam, winini);
  }
  int GetSystemMetrics(int index) override { return ::GetSystemMetrics(index); }
  wt::BOOL GetCursorPos(wt::POINT* point) override {
    ::POINT p{};
    BOOL ok = ::GetCursorPos(&p);
    if (ok) *point = point_out(p);
    return ok;
  }
  wt::HWND WindowFromPoint(wt::POINT point) override { return h_out(::WindowFromPoint(::POINT{point.x, point.y})); }
  wt::UINT SendInput(wt::UINT count, wt::INPUT* inputs, int size) override {
    static_assert(sizeof(wt::INPUT) == sizeof(::INPUT), "input records laid out as the system's");
    return ::SendInput(count, reinterpret_cast<::INPUT*>(inputs), size);
  }
  wt::BOOL SetCursorPos(int x, int y) override { return ::SetCursorPos(x, y); }
  wt::BOOL ClipCursor(const wt::RECT* rect) override {
    if (!rect) return ::ClipCursor(nullptr);
    ::RECT r{rect->left, rect->top, rect->right, rect->bottom};
    return ::ClipCursor(&r);
  }
  wt::BOOL EnumWindows(wt::WNDENUMPROC proc, wt::LPARAM lparam) override {
    EnumThunk thunk{proc, lparam};
    return ::EnumWindows(&enum_thunk, reinterpret_cast<LPARAM>(&thunk));
  }
  wt::BOOL SetProcessDPIAware() override { return ::SetProcessDPIAware(); }
  std::optional<std::int32_t> SetProcessDpiAwareness(int value) override {
    // shcore exists from Windows 8.1 on; older systems only have user32's call.
    HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    if (!shcore) return std::nullopt;
    using Fn = HRESULT(WINAPI*)(int);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (!fn) return std::nullopt;
    return static_cast<std::int32_t>(fn(value));
  }
  int MessageBoxW(wt::HWND owner, wt::LPCWSTR text, wt::LPCWSTR caption, wt::UINT type) override {
    const int answer = ::MessageBoxW(h_of(owner), reinterpret_cast<const wchar_t*>(text),
                                     reinterpret_cast<const wchar_t*>(caption), type);
    // A box whose dialog could not be made may answer its dialog call's -1.
    return answer > 0 ? answer : 0;
  }
};

class RealKernel32 : public Kernel32 {
 public:
  wt::HANDLE OpenProcess(wt::DWORD access, wt::BOOL inherit, wt::DWORD pid) override {
    return handle_out(::OpenProcess(access, inherit, pid));
  }
  wt::BOOL QueryFullProcessImageNameW(wt::HANDLE process, wt::DWORD flags, wt::LPWSTR buffer,
                                      wt::DWORD* size) override {
    DWORD n = *size;
    BOOL ok = ::QueryFullProcessImageNameW(handle_of(process), flags, reinterpret_cast<wchar_t*>(buffer), &n);
    *size = n;
    return ok;
  }
  wt::BOOL CloseHandle(wt::HANDLE handle) override { return ::CloseHandle(handle_of(handle)); }
  wt::DWORD GetCurrentThreadId() override { return ::GetCurrentThreadId(); }
  wt::DWORD GetCurrentProcessId() override { return ::GetCurrentProcessId(); }
  wt::DWORD SetThreadExecutionState(wt::DWORD flags) override {
    return static_cast<wt::DWORD>(::SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags)));
  }
  wt::DWORD GetLastError() override { return ::GetLastError(); }
  void SetLastError(wt::DWORD code) override { ::SetLastError(code); }
  wt::DWORD FormatMessageW(wt::DWORD flags, const void* source, wt::DWORD message_id, wt::DWORD language_id,
                           wt::LPWSTR buffer, wt::DWORD size, void* arguments) override {
    return ::FormatMessageW(flags, source, message_id, language_id, reinterpret_cast<wchar_t*>(buffer), size,
                            static_cast<va_list*>(arguments));
  }
};

class RealShell32 : public Shell32 {
 public:
  wt::HINSTANCE ShellExecuteW(wt::HWND owner, wt::LPCWSTR operation, wt::LPCWSTR file, wt::LPCWSTR parameters,
                              wt::LPCWSTR directory, int show) override {
    auto w = [](wt::LPCWSTR s) { return reinterpret_cast<const wchar_t*>(s); };
    const ::HINSTANCE answer = ::ShellExecuteW(h_of(owner), w(operation), w(file), w(parameters), w(directory), show);
    return static_cast<wt::HINSTANCE>(reinterpret_cast<INT_PTR>(answer));
  }
};

}  // namespace

namespace detail {

const Win32Binding* system_w32() {
  static RealUser32 user32;
  static RealKernel32 kernel32;
  static RealShell32 shell32;
  static const Win32Binding binding{&user32, &kernel32, &shell32};
  return &binding;
}

}  // namespace detail

}  // namespace os_bridge
