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
  std::optional<bool> transparency_setting() override {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                        KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return std::nullopt;
    // Whatever type the value was stored with, its data's truth decides.
    BYTE data[256] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(data);
    LSTATUS rc = ::RegQueryValueExW(key, L"EnableTransparency", nullptr, &type, data, &size);
    ::RegCloseKey(key);
    if (rc == ERROR_MORE_DATA) return true;  // more than 256 bytes of data is not empty
    if (rc != ERROR_SUCCESS) return std::nullopt;
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
      case REG_MULTI_SZ:
        return size >= sizeof(WCHAR) && (data[0] != 0 || data[1] != 0);
      case REG_DWORD:
      case REG_DWORD_BIG_ENDIAN:
      case REG_QWORD:
        for (DWORD i = 0; i < size; ++i)
          if (data[i] != 0) return true;
        return false;
      default:
        return size > 0;
    }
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
