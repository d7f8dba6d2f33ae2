#include <gtest/gtest.h>

#include "autopilot/session.h"
#include "hosting/session_link.h"
#include "os_bridge/sim_desktop.h"
#include "testing/fake_clock.h"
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

// The sessions' click is the main window's: the hardware click first, and
// the input service's click when the system refuses the hardware one, said
// in the log it is given.
TEST(ProgramServices, TheSessionsClickFallsBackToTheInputServiceWhenTheHardwareClickIsRefused) {
  testkit::ScopedFakeClock clock{1000};
  os_bridge::ScopedSimDesktop desk;
  auto offered = std::make_shared<int>(0);
  desk->set_refuse_record([offered](const os_bridge::wt::INPUT&) { return (*offered)++ == 0; });
  std::vector<std::string> lines;
  const autopilot::ClickFn click =
      frontdesk::hosting::main_window_click([&lines](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(click(300, 200));
  EXPECT_EQ(lines, std::vector<std::string>{"[点击] 硬件点击被拒绝，回退普通点击 (300, 200)"});
  const auto sent = desk->input_counts();
  EXPECT_EQ(sent.downs, 1);
  EXPECT_EQ(sent.ups, 1);
  // The program's services click that way too.
  *offered = 0;
  EXPECT_TRUE(frontdesk::hosting::program_services().click_fn(300, 200));
  EXPECT_EQ(desk->input_counts().downs, 2);
}

}  // namespace
