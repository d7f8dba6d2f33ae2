// The commander gifts task on the simulated game through the real background
// channel and the real OCR: the entry in the top bar is there whichever main
// screen a task left the game on, so both free gifts are claimed from the
// town and from the world map alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "autopilot/hosting_session.h"
#include "device_fixture.h"
#include "testing/game/picture_set.h"
#include "testing/game/sim_game.h"

namespace {

// The main screen the game is left on: "home" (the town) or "map".
class CommanderGiftsE2E : public e2e::DeviceTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void describe(testkit::ScreenScript&) override {}
  simgame::ScopedPictureSet pictures;
};

TEST_P(CommanderGiftsE2E, BothFreeGiftsAreClaimedFromTheMainScreen) {
  simgame::SimGame game;
  game.install(*device);
  device->start(GetParam());
  autopilot::SessionArgs a;
  a.hwnd = HWND;
  a.channel = link();
  a.log = [this](const std::string& l) { lines.push_back(l); };
  autopilot::HostingSession session(a);
  const auto run = session.claim_daily_gifts();
  EXPECT_TRUE(run.ok) << run.message << "\n" << said();
  EXPECT_EQ(run.message, "统帅礼包：已检查") << said();
  EXPECT_EQ(run.tally.claimed, 2) << said();
  EXPECT_EQ(game.claimed("gifts"), 2) << said();
}

INSTANTIATE_TEST_SUITE_P(MainScreens, CommanderGiftsE2E, ::testing::Values("home", "map"));

}  // namespace
