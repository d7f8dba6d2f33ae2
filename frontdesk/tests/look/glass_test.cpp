#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <cstring>

#include "look/glass.h"
#include "os_bridge/window_look.h"
#include "tests/look/manual_scheduler.h"

using namespace frontdesk::look;
namespace wt = os_bridge::wt;

namespace {

// Records every compositor call; answers as the test sets it up.
struct RecordingLook : os_bridge::WindowLookApi {
  std::optional<wt::DWORD> build = 22631;
  std::optional<bool> transparency = true;
  bool composition = true;
  std::int32_t dark_result = 0;
  std::vector<wt::DWORD> dwm_attributes;
  std::vector<wt::ACCENT_POLICY> accents;
  std::vector<std::size_t> sizes;
  wt::BOOL IsWindow(wt::HWND h) override { return h != 0; }
  std::int32_t DwmSetWindowAttribute(wt::HWND, wt::DWORD attribute, const void* value, wt::DWORD size) override {
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*static_cast<const std::int32_t*>(value), 1);
    dwm_attributes.push_back(attribute);
    return dark_result;
  }
  bool has_SetWindowCompositionAttribute() override { return composition; }
  wt::BOOL SetWindowCompositionAttribute(wt::HWND, wt::WINCOMPATTRDATA* data) override {
    EXPECT_EQ(data->attr, 19);
    sizes.push_back(data->size);
    accents.push_back(*static_cast<wt::ACCENT_POLICY*>(data->data));
    return 1;
  }
  std::optional<bool> transparency_setting() override { return transparency; }
  std::optional<wt::DWORD> os_build() override { return build; }
};

TEST(Glass, SupportNeedsWindowsElevenAndTransparencyOn) {
  struct Case {
    std::optional<wt::DWORD> build;
    std::optional<bool> transparency;
    bool want;
  };
  const Case cases[] = {
      {22000, true, true},
      {21999, true, false},
      {22000, false, false},
      // A missing or unreadable switch counts as on: the build test decides.
      {22631, std::nullopt, true},
      {21999, std::nullopt, false},
      {std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    RecordingLook api;
    api.build = c.build;
    api.transparency = c.transparency;
    EXPECT_EQ(glass_supported(&api), c.want) << c.build.value_or(0);
  }
  EXPECT_FALSE(glass_supported(nullptr));
  RecordingLook api;
  EXPECT_FALSE(decide_glass(&api, [] { return false; }));
  EXPECT_TRUE(decide_glass(&api, [] { return true; }));
  // Where glass is not supported the user's choice is not even read.
  api.build = 19045;
  bool asked = false;
  EXPECT_FALSE(decide_glass(&api, [&] { return asked = true; }));
  EXPECT_FALSE(asked);
}

TEST(Glass, AccentColourIsAbgrWithTheAlphaOnTop) {
  EXPECT_EQ(accent_color("#181b22", 200), 0xC8221B18u);
  std::uint32_t c = accent_color("#181b22", 200);
  unsigned char bytes[4];
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 0x18);
  EXPECT_EQ(bytes[3], 0xC8);
}

TEST(Glass, DarkTitleBarAlwaysAcrylicOnlyInGlassModeOnAShownWindow) {
  fdtest::qt_app();
  QWidget w;
  w.resize(200, 100);
  RecordingLook api;
  apply_glass_now(&w, &api, true);  // hidden: title bar only
  EXPECT_EQ(api.dwm_attributes, std::vector<wt::DWORD>{20});
  EXPECT_TRUE(api.accents.empty());
  w.show();
  apply_glass_now(&w, &api, false);
  EXPECT_TRUE(api.accents.empty());
  apply_glass_now(&w, &api, true);
  ASSERT_EQ(api.accents.size(), 1u);
  EXPECT_EQ(api.accents[0].state, 4);
  EXPECT_EQ(api.accents[0].flags, 2);
  EXPECT_EQ(api.accents[0].color, 0xC8221B18u);
  EXPECT_EQ(api.sizes[0], sizeof(wt::ACCENT_POLICY));
  // The old attribute number only when the new one is refused.
  api.dwm_attributes.clear();
  api.dark_result = -1;
  apply_glass_now(&w, &api, false);
  EXPECT_EQ(api.dwm_attributes, (std::vector<wt::DWORD>{20, 19}));
  w.hide();
}

// The look is applied at once and again 120 ms after the latest call: a
// second call restarts the one pending re-application.
TEST(Glass, EnableGlassKeepsOneReapplication120msAfterTheLatestCall) {
  fdtest::qt_app();
  QWidget w;
  enable_glass(&w, false);
  auto* timer = w.findChild<QTimer*>("glassReapply");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 120);
  timer->stop();
  enable_glass(&w, false);
  EXPECT_EQ(w.findChildren<QTimer*>("glassReapply").size(), 1);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 120);
}

}  // namespace
