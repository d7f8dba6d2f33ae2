#include <gtest/gtest.h>

#include "os_bridge/sim_platform.h"
#include "os_bridge/sim_window_server.h"
#include "os_bridge/window_look.h"

using namespace os_bridge;

TEST(MacDarkAppearance, AskedOfAppKitOnMacOnly) {
  ScopedSimMac mac;
  _enable_macos_dark_aqua();
  EXPECT_EQ(mac->count("useDarkAquaAppearance"), 1);
  {
    ScopedSimPlatform windows(SimPlatform::windows);
    _enable_macos_dark_aqua();
  }
  EXPECT_EQ(mac->count("useDarkAquaAppearance"), 1);
}

TEST(MacDarkAppearance, AppKitMissingLeavesTheLookAsItIs) {
  ScopedSimMac mac;
  mac->set_appkit_available(false);
  EXPECT_NO_THROW(_enable_macos_dark_aqua());
  EXPECT_EQ(mac->count("useDarkAquaAppearance"), 0);
}
