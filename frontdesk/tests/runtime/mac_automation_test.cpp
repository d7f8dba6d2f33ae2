#include <gtest/gtest.h>

#include "os_bridge/sim_event_system.h"
#include "os_bridge/sim_window_server.h"
#include "runtime/input_automation.h"
#include "testing/fake_clock.h"

namespace frontdesk {
namespace {

using os_bridge::ScopedSimMac;

TEST(MacAutomationShim, IsTheServiceOnMacosAndPostsQuartzKeyCodes) {
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  InputAutomation& service = input_automation();
  ASSERT_NE(dynamic_cast<MacAutomationShim*>(&service), nullptr);
  service.FAILSAFE = false;
  service.PAUSE = 5;  // changes nothing
  EXPECT_TRUE(service.keyDown("ENTER"));
  EXPECT_TRUE(service.keyUp("return"));
  EXPECT_TRUE(service.keyDown("F13"));
  EXPECT_FALSE(service.keyDown("numlock"));
  EXPECT_FALSE(service.keyDown(""));
  auto posted = mac->events().posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].code, 36);
  EXPECT_TRUE(posted[0].down);
  EXPECT_EQ(posted[1].code, 36);
  EXPECT_FALSE(posted[1].down);
  EXPECT_EQ(posted[2].code, 105);
  EXPECT_DOUBLE_EQ(clock->slept(), 0.0);
}

TEST(MacAutomationShim, AButtonWithoutBothCoordinatesActsAtThePointer) {
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  mac->events().set_cursor(300, 200);
  MacAutomationShim shim;
  shim.mouseDown(100, std::nullopt);
  shim.mouseUp(7, 8);
  auto posted = mac->events().posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, os_bridge::kCGEventLeftMouseDown);
  EXPECT_DOUBLE_EQ(posted[0].point.x, 300);
  EXPECT_DOUBLE_EQ(posted[1].point.x, 7);
}

// A click at a point cuts the fractions off and puts the pointer back; one
// without a point clicks where the pointer is, without moving it.
TEST(MacAutomationShim, AClickAtAFractionalPointGoesToItsWholePartAndThePointerReturns) {
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  mac->events().set_cursor(300, 200);
  MacAutomationShim shim;
  EXPECT_TRUE(shim.click(10.7, 20.2));
  auto posted = mac->events().posted();
  ASSERT_EQ(posted.size(), 4u);
  const os_bridge::CGEventType types[] = {os_bridge::kCGEventMouseMoved, os_bridge::kCGEventLeftMouseDown,
                                          os_bridge::kCGEventLeftMouseUp, os_bridge::kCGEventMouseMoved};
  const double xs[] = {10, 10, 10, 300}, ys[] = {20, 20, 20, 200};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(posted[i].type, types[i]) << i;
    EXPECT_DOUBLE_EQ(posted[i].point.x, xs[i]) << i;
    EXPECT_DOUBLE_EQ(posted[i].point.y, ys[i]) << i;
  }
  mac->events().clear_posted();
  EXPECT_TRUE(shim.click(std::nullopt, std::nullopt));
  posted = mac->events().posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, os_bridge::kCGEventLeftMouseDown);
  EXPECT_DOUBLE_EQ(posted[0].point.x, 300);
  EXPECT_DOUBLE_EQ(posted[1].point.y, 200);
}

TEST(MacAutomationShim, WithoutQuartzNothingIsPostedAndAClickFails) {
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  mac->set_quartz_available(false);
  MacAutomationShim shim;
  shim.moveTo(1, 2);
  EXPECT_FALSE(shim.keyDown("a"));
  EXPECT_FALSE(shim.click(10.7, 20.2));
  EXPECT_TRUE(mac->events().posted().empty());
}

}  // namespace
}  // namespace frontdesk
