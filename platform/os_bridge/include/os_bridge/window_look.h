#pragma once
// The calls of the window look on Windows: the compositor's window
// attributes, the composition attribute user32 exports without declaring it
// (looked up by name), the user's transparency switch and the build number.
// None off Windows; tests install a recording stand-in.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "os_bridge/win32_binding.h"

namespace os_bridge {

namespace wt {
// The accent policy and its carrier, laid out as user32 reads them.
struct ACCENT_POLICY {
  std::int32_t state;
  std::int32_t flags;
  std::uint32_t color;  // 0xAABBGGRR
  std::int32_t anim;
};
struct WINCOMPATTRDATA {
  std::int32_t attr;
  void* data;
  std::size_t size;
};
inline constexpr DWORD dwmwa_use_immersive_dark_mode = 20;
inline constexpr DWORD dwmwa_use_immersive_dark_mode_old = 19;
inline constexpr std::int32_t wca_accent_policy = 19;
inline constexpr std::int32_t accent_enable_acrylicblurbehind = 4;
}  // namespace wt

class WindowLookApi {
 public:
  virtual ~WindowLookApi() = default;
  virtual wt::BOOL IsWindow(wt::HWND hwnd) = 0;
  // An HRESULT: 0 on success.
  virtual std::int32_t DwmSetWindowAttribute(wt::HWND hwnd, wt::DWORD attribute, const void* value, wt::DWORD size) = 0;
  virtual bool has_SetWindowCompositionAttribute() = 0;
  virtual wt::BOOL SetWindowCompositionAttribute(wt::HWND hwnd, wt::WINCOMPATTRDATA* data) = 0;
  // HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize
  // EnableTransparency: the truth of its data, whatever its type (a number
  // not zero, a text not empty); none when the key or value is missing or
  // cannot be read.
  virtual std::optional<bool> transparency_setting() = 0;
  // The real build number (not the manifest-limited one); none when unknown.
  virtual std::optional<wt::DWORD> os_build() = 0;
};

// The system's own (Windows only), else none.
WindowLookApi* window_look_api();

// On macOS the application takes the native dark appearance, so that the
// title bars match the dark interface; once the QApplication exists, before
// any window. Nothing elsewhere; a failure is traced and the light title bars
// stay.
void _enable_macos_dark_aqua();

}  // namespace os_bridge
