#pragma once
// Acrylic glass and the dark title bar. The glass choice is made once per
// run; windows get the dark title bar always and the acrylic backdrop only
// in glass mode. Nothing here fails or reports: a failure leaves the solid
// dark look.

#include <cstdint>
#include <functional>
#include <string_view>

class QWidget;

namespace os_bridge {
class WindowLookApi;
}

namespace frontdesk::look {

inline constexpr unsigned GLASS_MIN_BUILD = 22000;

// The system's transparency switch: off only when the registry says so; a
// missing or unreadable value leaves the decision to the build test.
bool system_transparency_enabled(os_bridge::WindowLookApi* api);
// Windows 11 (build 22000 on) with the transparency switch on.
bool glass_supported(os_bridge::WindowLookApi* api);
// The run's mode: supported and chosen. The choice is asked only where
// glass is supported.
bool decide_glass(os_bridge::WindowLookApi* api, const std::function<bool()>& preference);

// 0xAABBGGRR of the tint "#rrggbb" at `alpha`.
std::uint32_t accent_color(std::string_view tint, int alpha);

// The dark title bar, and in glass mode the acrylic backdrop of a shown
// window, on the window's native frame (a Qt top-level's winId is the frame).
void apply_glass_now(QWidget* window, os_bridge::WindowLookApi* api, bool glass_on);
// The same now and once more 120 ms later (after the window settled); a
// second call within that time replaces the pending pass.
void enable_glass(QWidget* window, bool glass_on);

}  // namespace frontdesk::look
