// The mining page's channel to a simulated window: its humanised pauses
// wait on the installed clock, so a fake clock moves instead of real time
// passing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "hosting/mining_link.h"
#include "sim_world.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace {

TEST(MiningChannel, ItsPausesBeforeATapWaitOnTheInstalledClock) {
  testkit::ScopedFakeClock clock;
  testkit::TempDir tmp;
  devsim::SimWorld world(tmp.path(), 1);
  auto& w = world.windows().front();
  w.device->start("home");
  auto ch = frontdesk::hosting::MiningLink::_mining_channel(nlohmann::ordered_json(w.hwnd), [](const std::string&) {});
  ASSERT_NE(ch, nullptr);
  const double slept = clock->slept();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ch->click({0.5, 0.5}));
  // Five pauses of 20 to 60 ms each, all of them on the fake clock.
  EXPECT_GE(clock->slept() - slept, 5 * 0.02 - 1e-9);
  EXPECT_LE(clock->slept() - slept, 5 * 0.06 + 1e-9);
  ch->close();
}

// The handle may come as text or as a number with a point; a window without a
// background channel is refused in the words the mining page shows.
TEST(MiningChannel, TheHandleIsReadAsAWholeNumberAndNoBackgroundChannelIsSaid) {
  testkit::ScopedFakeClock clock;
  testkit::TempDir tmp;
  devsim::SimWorld world(tmp.path(), 1);
  auto& w = world.windows().front();
  w.device->start("home");
  for (const nlohmann::ordered_json& hwnd :
       {nlohmann::ordered_json(std::to_string(w.hwnd)), nlohmann::ordered_json(static_cast<double>(w.hwnd))}) {
    auto ch = frontdesk::hosting::MiningLink::_mining_channel(hwnd, [](const std::string&) {});
    ASSERT_NE(ch, nullptr) << hwnd.dump();
    EXPECT_TRUE(ch->click({0.5, 0.5})) << hwnd.dump();
    ch->close();
  }
  try {
    frontdesk::hosting::MiningLink::_mining_channel(nlohmann::ordered_json(w.hwnd + 7777), [](const std::string&) {});
    ADD_FAILURE() << "a window without an emulator behind it has no channel";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("后台模式不可用：", 0), 0u) << e.what();
    EXPECT_GT(std::string(e.what()).size(), std::string("后台模式不可用：").size()) << "the reason follows";
  }
}

}  // namespace
