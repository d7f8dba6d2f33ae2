#include "look/glass.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "look/palette.h"
#include "os_bridge/window_look.h"

namespace frontdesk::look {

namespace {

int hex_pair(std::string_view s, std::size_t at) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  if (at + 1 >= s.size()) return 0;
  return digit(s[at]) * 16 + digit(s[at + 1]);
}

}  // namespace

bool system_transparency_enabled(os_bridge::WindowLookApi* api) {
  if (!api) return true;
  try {
    return api->transparency_setting().value_or(true);
  } catch (...) {
    return true;
  }
}

bool glass_supported(os_bridge::WindowLookApi* api) {
  if (!api) return false;
  try {
    auto build = api->os_build();
    if (!build || *build < GLASS_MIN_BUILD) return false;
  } catch (...) {
    return false;
  }
  return system_transparency_enabled(api);
}

bool decide_glass(os_bridge::WindowLookApi* api, const std::function<bool()>& preference) {
  return glass_supported(api) && preference && preference();
}

std::uint32_t accent_color(std::string_view tint, int alpha) {
  std::uint32_t r = static_cast<std::uint32_t>(hex_pair(tint, 1));
  std::uint32_t g = static_cast<std::uint32_t>(hex_pair(tint, 3));
  std::uint32_t b = static_cast<std::uint32_t>(hex_pair(tint, 5));
  return (static_cast<std::uint32_t>(alpha & 0xff) << 24) | (b << 16) | (g << 8) | r;
}

void apply_glass_now(QWidget* window, os_bridge::WindowLookApi* api, bool glass_on) {
  if (!window || !api) return;
  try {
    // Qt's top-level native window is the decorated frame itself.
    auto frame = static_cast<os_bridge::wt::HWND>(window->winId());
    if (frame == 0 || !api->IsWindow(frame)) return;
    std::int32_t dark = 1;
    if (api->DwmSetWindowAttribute(frame, os_bridge::wt::dwmwa_use_immersive_dark_mode, &dark, sizeof(dark)) != 0)
      api->DwmSetWindowAttribute(frame, os_bridge::wt::dwmwa_use_immersive_dark_mode_old, &dark, sizeof(dark));
    if (!glass_on || !api->has_SetWindowCompositionAttribute()) return;
    if (!window->isVisible()) return;  // acrylic only once shown
    os_bridge::wt::ACCENT_POLICY accent{os_bridge::wt::accent_enable_acrylicblurbehind, 2,
                                        accent_color(GLASS_TINT, GLASS_ALPHA), 0};
    os_bridge::wt::WINCOMPATTRDATA data{os_bridge::wt::wca_accent_policy, &accent, sizeof(accent)};
    api->SetWindowCompositionAttribute(frame, &data);
  } catch (...) {
  }
}

void enable_glass(QWidget* window, bool glass_on) {
  if (!window) return;
  apply_glass_now(window, os_bridge::window_look_api(), glass_on);
  auto* timer = window->findChild<QTimer*>("glassReapply", Qt::FindDirectChildrenOnly);
  if (!timer) {
    timer = new QTimer(window);
    timer->setObjectName("glassReapply");
    timer->setSingleShot(true);
    QPointer<QWidget> target(window);
    QObject::connect(timer, &QTimer::timeout, window, [target, glass_on] {
      if (target) apply_glass_now(target, os_bridge::window_look_api(), glass_on);
    });
  }
  timer->start(120);
}

}  // namespace frontdesk::look
