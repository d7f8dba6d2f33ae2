// The mining page's channel to a simulated window: its humanised pauses
// wait on the installed clock, so a fake clock moves instead of real time
// passing.
#include <gtest/gtest.h>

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

}  // namespace
