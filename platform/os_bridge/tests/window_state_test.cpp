#include <gtest/gtest.h>

#include "os_bridge/mac_mumu.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "os_bridge/window_state.h"
#include "fixtures.h"
#include "testing/fake_clock.h"

using common::Rect;
using namespace os_bridge;

class WinState : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  ScopedSimDesktop desk;
  wt::HWND other = desk->add_window("Explorer", {0, 0, 800, 600});
  wt::HWND emu = desk->add_window("MuMu", {100, 100, 556, 999});
  void SetUp() override {
    desk->set_foreground(other);
    desk->clear_calls();
  }
};

TEST_F(WinState, ExistenceAndMinimisation) {
  EXPECT_FALSE(is_window(0));
  EXPECT_FALSE(is_window(-3));
  EXPECT_EQ(desk->count("IsWindow"), 0);
  EXPECT_TRUE(is_window(emu));
  EXPECT_FALSE(is_iconic(emu));
  EXPECT_FALSE(is_iconic(0));
  EXPECT_EQ(desk->count("IsIconic"), 2);  // 0 goes to the platform as it is
  desk->set_iconic(emu, true);
  EXPECT_TRUE(is_iconic(emu));
  desk->destroy_window(emu);
  EXPECT_FALSE(is_window(emu));
  EXPECT_FALSE(is_iconic(emu));
}

TEST_F(WinState, ForegroundWindow) {
  EXPECT_EQ(get_foreground_window(), other);
  desk->set_foreground(0);
  EXPECT_EQ(get_foreground_window(), 0);
}

TEST_F(WinState, ActivatingTheFrontWindowDoesNothingElse) {
  desk->set_foreground(emu);
  desk->clear_calls();
  EXPECT_TRUE(activate_window(emu));
  for (const char* call : {"ShowWindow", "AttachThreadInput", "BringWindowToTop", "SetForegroundWindow"})
    EXPECT_EQ(desk->count(call), 0) << call;
  EXPECT_EQ(clock->slept(), 0.0);
}

TEST_F(WinState, ActivationRestoresAttachesAndDetachesBeforeThePolls) {
  desk->set_iconic(emu, true);
  desk->set_foreground_policy(ForegroundPolicy::require_attach);
  EXPECT_TRUE(activate_window(emu));
  EXPECT_FALSE(desk->iconic(emu));
  EXPECT_EQ(desk->foreground(), emu);
  EXPECT_EQ(desk->z_order().front(), emu);
  EXPECT_EQ(desk->count("AttachThreadInput"), 2);
  EXPECT_TRUE(desk->attachments().empty());
  auto calls = desk->calls();
  auto at = [&](const char* name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
  EXPECT_LT(at("ShowWindow"), at("BringWindowToTop"));
  EXPECT_LT(at("BringWindowToTop"), at("SetForegroundWindow"));
  EXPECT_DOUBLE_EQ(clock->slept(), 0.05);
}

TEST_F(WinState, NoAttachWhenTheFrontWindowIsOursOrThereIsNone) {
  desk->set_window_thread(other, desk->calling_thread_id());
  EXPECT_TRUE(activate_window(emu));
  EXPECT_EQ(desk->count("AttachThreadInput"), 0);
  desk->set_foreground(0);
  desk->clear_calls();
  auto third = desk->add_window("third", {0, 0, 300, 300});
  EXPECT_TRUE(activate_window(third));
  EXPECT_EQ(desk->count("AttachThreadInput"), 0);
}

TEST_F(WinState, ConfirmationWaitsForTheForegroundChange) {
  desk->set_foreground_delay(3);  // shows at the third poll
  EXPECT_TRUE(activate_window(emu));
  EXPECT_NEAR(clock->slept(), 0.15, 1e-9);
}

TEST_F(WinState, ARefusedActivationGivesUpAfterEightPolls) {
  desk->set_foreground_policy(ForegroundPolicy::refuse);
  EXPECT_FALSE(activate_window(emu));
  EXPECT_NEAR(clock->slept(), 0.4, 1e-9);
  EXPECT_EQ(desk->foreground(), other);
  EXPECT_TRUE(desk->attachments().empty());
}

TEST_F(WinState, AFailedAttachIsNotUndoneAndTheLockHolds) {
  desk->set_foreground_policy(ForegroundPolicy::require_attach);
  desk->set_refuse_attach(true);
  EXPECT_FALSE(activate_window(emu));
  EXPECT_EQ(desk->count("AttachThreadInput"), 1);
}

TEST_F(WinState, ActivatingAMissingWindowFailsAtOnce) {
  EXPECT_FALSE(activate_window(0));
  EXPECT_FALSE(activate_window(-1));
  EXPECT_TRUE(desk->calls().empty());
  desk->destroy_window(emu);
  EXPECT_FALSE(activate_window(emu));
  EXPECT_EQ(desk->count("SetForegroundWindow"), 0);
}

TEST_F(WinState, MovingKeepsTheSizeAndRestoresFirst) {
  desk->set_iconic(emu, true);
  EXPECT_TRUE(move_window(emu, 10, 20, 800, 600));
  EXPECT_FALSE(desk->iconic(emu));
  EXPECT_EQ(desk->outer_rect(emu), (Rect{10, 20, 556, 999}));
  EXPECT_EQ(desk->foreground(), other);
  desk->set_refuse_moves(true);
  EXPECT_FALSE(move_window(emu, 0, 0, 1, 1));
  desk->destroy_window(emu);
  desk->set_refuse_moves(false);
  EXPECT_FALSE(move_window(emu, 0, 0, 1, 1));
}

class MacState : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
};

TEST_F(MacState, ExistenceAndOnScreen) {
  auto shown = mac->add_window(10, "Safari", "a", {0, 0, 500, 500});
  auto hidden = mac->add_window(10, "Safari", "b", {0, 0, 500, 500}, false);
  EXPECT_TRUE(is_window(shown));
  EXPECT_FALSE(is_iconic(shown));
  EXPECT_TRUE(is_iconic(hidden));
  EXPECT_TRUE(is_iconic(0));
  EXPECT_TRUE(is_iconic(424242));
  EXPECT_FALSE(is_window(424242));
}

TEST_F(MacState, ForegroundWindowOfTheFrontApplication) {
  mac->add_window(20, "Other", "o", {0, 0, 500, 500});
  mac->add_window(10, "MuMuPlayer", "small", {0, 0, 180, 600});
  mac->add_window(10, "Helper", "thin", {0, 0, 100, 400});
  auto good = mac->add_window(10, "MuMuPlayer", "big", {0, 0, 540, 960});
  mac->set_frontmost_pid(10);
  EXPECT_EQ(get_foreground_window(), good);
  mac->set_frontmost_pid(std::nullopt);
  EXPECT_EQ(get_foreground_window(), 100);  // the first on-screen window
  mac->set_appkit_available(false);
  EXPECT_EQ(get_foreground_window(), 100);
}

TEST(MacStateEmpty, NoWindowsNoForeground) {
  ScopedSimMac mac;
  EXPECT_EQ(get_foreground_window(), 0);
}

TEST_F(MacState, ActivationConfirmedByTheApplication) {
  auto w = mac->add_window(10, "Safari", "a", {0, 0, 500, 500});
  mac->add_application(10, false, 3);
  EXPECT_TRUE(activate_window(w));
  EXPECT_NEAR(clock->slept(), 0.15, 1e-9);
  EXPECT_EQ(mac->count("activateWithOptions:2"), 1);
  EXPECT_TRUE(activate_window(w));  // already active: no pause
  EXPECT_NEAR(clock->slept(), 0.15, 1e-9);
}

TEST_F(MacState, ActivationFallsBackToTheForegroundComparison) {
  mac->add_window(20, "Finder", "f", {0, 0, 500, 500});
  auto w = mac->add_window(10, "Safari", "a", {0, 0, 500, 500});
  auto no_pid = mac->add_window(0, "Ghost", "g", {0, 0, 500, 500});
  EXPECT_FALSE(activate_window(no_pid));
  mac->set_frontmost_pid(10);  // no application object for the pid
  EXPECT_TRUE(activate_window(w));
  mac->add_application(10, false, -1);
  mac->set_frontmost_pid(20);
  mac->set_activation_constant(std::nullopt);
  EXPECT_FALSE(activate_window(w));
  EXPECT_NEAR(clock->slept(), 0.4, 1e-9);
  EXPECT_EQ(mac->count("activateWithOptions:2"), 1);
}

TEST_F(MacState, MovingRunsMumutoolForMuMuWindowsOnly) {
  osb_test::FakeMuMu mumu;
  auto plain = mac->add_window(10, "Safari", "a", {0, 0, 500, 500});
  EXPECT_FALSE(move_window(plain, 0, 38, 540, 998));
  EXPECT_EQ(mumu.calls(), 0);
  EXPECT_TRUE(move_window(MAC_MUMU_HWND_BASE + 2, 0, 38, 540, 998));
  EXPECT_EQ(mumu.last_call(), "window 2 --frame 0,38,540,998");
  mumu.set_status(1);
  EXPECT_FALSE(move_window(MAC_MUMU_HWND_BASE + 2, 0, 38, 540, 998));
}

TEST_F(MacState, AMumutoolThatHangsIsStoppedAtThreeSeconds) {
  osb_test::FakeMuMu mumu;
  mumu.set_sleep(10);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(move_window(MAC_MUMU_HWND_BASE, 0, 0, 540, 960));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3800));
}

TEST_F(MacState, MovingWithoutTheApplicationFails) {
  osb_test::ScopedEnv home("HOME", "/nonexistent-home");
  EXPECT_FALSE(move_window(MAC_MUMU_HWND_BASE, 0, 0, 540, 960));
}

TEST(OtherPlatform, StateAnswersAreFixed) {
  ScopedSimPlatform other(SimPlatform::other);
  EXPECT_FALSE(is_window(5));
  EXPECT_FALSE(is_iconic(5));
  EXPECT_EQ(get_foreground_window(), 0);
  EXPECT_FALSE(activate_window(5));
  EXPECT_FALSE(move_window(5, 0, 0, 1, 1));
}

TEST_F(MacState, AVirtualHandleExistsWhileItsInstanceRunsButIsNeverOnScreen) {
  osb_test::FakeMuMu mumu;
  mumu.set_info(R"([{"index": 1, "name": "Beta", "pid": 600}])");
  EXPECT_TRUE(is_window(MAC_MUMU_HWND_BASE + 1));
  EXPECT_TRUE(is_iconic(MAC_MUMU_HWND_BASE + 1));
  EXPECT_FALSE(is_window(MAC_MUMU_HWND_BASE + 2));
  // Confirmed only through the application; the foreground never names a virtual handle.
  mac->add_application(600, false, 0);
  EXPECT_TRUE(activate_window(MAC_MUMU_HWND_BASE + 1));
  EXPECT_TRUE(mac->application_active(600));
}
