#include <gtest/gtest.h>

#include "os_bridge/desktop.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"

using common::Rect;
using namespace os_bridge;

TEST(WinDesktop, WorkAreaAndItsScreenSizeFallback) {
  ScopedSimDesktop desk;
  desk->set_monitors({{0, 0, 2560, 1440}, {-1920, 200, 1920, 1080}});
  desk->set_work_area({0, 0, 2560, 1400});
  EXPECT_EQ(work_area(), (WorkArea{0, 0, 2560, 1400}));
  desk->set_refuse_work_area(true);
  EXPECT_EQ(work_area(), (WorkArea{0, 0, 2560, 1440}));
  EXPECT_EQ(virtual_screen_rect(), (Rect{-1920, 0, 4480, 1440}));
}

TEST(MacDesktop, WorkAreaFromTheMainScreenTurnedTopDown) {
  ScopedSimMac mac;
  mac->set_main_screen(NSScreenFrames{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}});
  EXPECT_EQ(work_area(), (WorkArea{0, 25, 1440, 830}));
  mac->set_main_screen(std::nullopt);
  mac->set_displays({{{0, 0}, {1440, 900}}});
  EXPECT_EQ(work_area(), (WorkArea{0, 25, 1440, 900}));
  mac->set_appkit_available(false);
  mac->set_displays({{{0.5, -0.5}, {1280.7, 800.2}}});
  EXPECT_EQ(work_area(), (WorkArea{0, 24, 1281, 799}));
  mac->set_quartz_available(false);
  EXPECT_EQ(work_area(), (WorkArea{0, 0, 1440, 900}));
}

TEST(MacDesktop, VirtualScreenBoundsEveryDisplay) {
  struct Case {
    std::vector<CGRect> displays;
    CGError error;
    Rect expected;
  };
  const Case cases[] = {
      {{{{0, 0}, {1440, 900}}, {{1440, 0}, {1920, 1080}}}, 0, {0, 0, 3360, 1080}},
      {{{{0, 0}, {1440, 900}}, {{-1920, 0}, {1920, 1080}}}, 0, {-1920, 0, 3360, 1080}},
      {{{{0, 0}, {1440, 900}}, {{1440, 0}, {1920, 1080}}}, 1001, {0, 0, 1440, 900}},
      {{{{0.5, -0.5}, {1440, 900}}}, 0, {0, 0, 1440, 899}},  // cut toward zero
  };
  for (const auto& c : cases) {
    ScopedSimMac mac;
    mac->set_displays(c.displays, c.error);
    EXPECT_EQ(virtual_screen_rect(), c.expected);
  }
}

TEST(MacDesktop, AtMostSixteenDisplaysCount) {
  ScopedSimMac mac;
  std::vector<CGRect> many;
  for (int i = 0; i < 20; ++i) many.push_back({{i * 100.0, 0}, {100, 100}});
  mac->set_displays(many);
  EXPECT_EQ(virtual_screen_rect(), (Rect{0, 0, 1600, 100}));
}

TEST(MacDesktop, WithoutQuartzTheDefaultScreen) {
  ScopedSimMac mac;
  mac->set_quartz_available(false);
  EXPECT_EQ(virtual_screen_rect(), (Rect{0, 0, 1440, 900}));
}

TEST(OtherPlatform, DesktopDefaults) {
  ScopedSimPlatform other(SimPlatform::other);
  EXPECT_EQ(work_area(), (WorkArea{0, 0, 1440, 900}));
  EXPECT_EQ(virtual_screen_rect(), (Rect{0, 0, 1440, 900}));
}
