// The window look's calls on Windows: dwmapi and the composition attribute
// are looked up by name, so a system without them still starts.
#include <windows.h>

#include "os_bridge/window_look.h"

namespace os_bridge::detail {

namespace {

::HWND h_of(wt::HWND h) { return reinterpret_cast<::HWND>(static_cast<INT_PTR>(h)); }

using DwmSetAttrFn = HRESULT(WINAPI*)(::HWND, DWORD, LPCVOID, DWORD);
using SetCompAttrFn = BOOL(WINAPI*)(::HWND, void*);
struct OsVersion {
  ULONG size;
  ULONG major;
  ULONG minor;
  ULONG build;
  ULONG platform;
  WCHAR service_pack[128];
};
using RtlGetVersionFn = LONG(WINAPI*)(OsVersion*);

template <class Fn>
Fn lookup(const wchar_t* module, const char* name) {
  HMODULE m = ::GetModuleHandleW(module);
  if (!m) m = ::LoadLibraryW(module);
  if (!m) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

class RealWindowLook : public WindowLookApi {
 public:
  wt::BOOL IsWindow(wt::HWND hwnd) override { return ::IsWindow(h_of(hwnd)); }
  std::int32_t DwmSetWindowAttribute(wt::HWND hwnd, wt::DWORD attribute, const void* value, wt::DWORD size) override {
    static const DwmSetAttrFn fn = lookup<DwmSetAttrFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (!fn) return static_cast<std::int32_t>(E_NOTIMPL);
    return static_cast<std::int32_t>(fn(h_of(hwnd), attribute, value, size));
  }
  bool has_SetWindowCompositionAttribute() override { return composition() != nullptr; }
  wt::BOOL SetWindowCompositionAttribute(wt::HWND hwnd, wt::WINCOMPATTRDATA* data) override {
    SetCompAttrFn fn = composition();
    return fn ? fn(h_of(hwnd), data) : FALSE;
  }
  std::optional<wt::DWORD> transparency_setting() override {
    DWORD value = 0;
    DWORD size = sizeof(value);
    LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                L"EnableTransparency", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value;
  }
  std::optional<wt::DWORD> os_build() override {
    static const RtlGetVersionFn fn = lookup<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    if (!fn) return std::nullopt;
    OsVersion v{};
    v.size = sizeof(v);
    if (fn(&v) != 0) return std::nullopt;
    return static_cast<wt::DWORD>(v.build);
  }

 private:
  static SetCompAttrFn composition() {
    static const SetCompAttrFn fn = lookup<SetCompAttrFn>(L"user32.dll", "SetWindowCompositionAttribute");
    return fn;
  }
};

}  // namespace

WindowLookApi* system_window_look() {
  static RealWindowLook api;
  return &api;
}

}  // namespace os_bridge::detail
