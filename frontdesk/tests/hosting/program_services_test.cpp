#include <gtest/gtest.h>

#include "autopilot/session.h"
#include "hosting/session_link.h"
#include "os_bridge/sim_desktop.h"
#include "titan_runner/cursor_channel.h"

namespace {

// A session the program builds without a channel of its own drives the
// window's game area with the real cursor, through the program's hardware
// click and key.
TEST(ProgramServices, ASessionWithoutAChannelDrivesTheCursorChannelOverTheGameArea) {
  os_bridge::ScopedSimDesktop desk;
  desk->add_process(4242, "C:\\Program Files\\Netease\\MuMu\\MuMuPlayer.exe");
  const auto h = desk->add_window("MuMu安卓设备", {92, 69, 976, 579}, common::Rect{100, 100, 960, 540}, 4242);
  desk->add_child(h, {100, 130, 960, 510});
  const frontdesk::hosting::HostingServices services = frontdesk::hosting::program_services();
  ASSERT_TRUE(services.click_fn);
  ASSERT_TRUE(services.key_fn);
  autopilot::SessionArgs args;
  args.hwnd = h;
  args.click_fn = services.click_fn;
  args.key_fn = services.key_fn;
  autopilot::SessionCore session(args);
  autopilot::set_foreground_channel_factory(nullptr);
  auto* cursor = dynamic_cast<titan_runner::CursorChannel*>(&session.ch->inner());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->hwnd(), h);
  EXPECT_EQ(cursor->rect(), (common::Rect{100, 130, 960, 510}));
}

}  // namespace
