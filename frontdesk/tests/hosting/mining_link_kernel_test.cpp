// The mining interlocks on a kernel of their own: the neighbours' answers
// (switches, bear schedule, beast, auto-join queues) are the test's.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "common/clock.h"
#include "emu_link/emu_channel.h"
#include "os_bridge/sim_desktop.h"
#include "hosting/books_root.h"
#include "hosting/mining_link.h"
#include "hosting/task_health.h"
#include "kernel_rig.h"
#include "testing/fake_clock.h"

namespace frontdesk::hosting::test {
namespace {

struct Interlocks : ::testing::Test {
  testkit::ScopedTimeZone tz{"Asia/Shanghai"};
  testkit::ScopedFakeClock clock{testkit::local_at(2025, 3, 10, 12)};
  KernelRig rig;
  BooksRoot root;
  TaskHealth health{rig.kernel};
  std::set<std::string> enabled;
  bool beast_waits = false;
  bool stamina_held = false;
  int joins = 0;
  MiningLink mining{rig.kernel,
                    {root, health, [this](std::optional<double>) { return beast_waits; },
                     [this](std::string_view key) { return enabled.count(std::string(key)) > 0; },
                     [this](double) { return stamina_held; }, [this] { return joins; }, nullptr}};
  BooksRoot::BearEvent event{"prep", "2025-03-10", 0, 0};
  AccountEntry acc;

  void SetUp() override {
    acc.hwnd = 11;
    acc.title = "MuMu-1";
    acc.label = "青龙";
    rig.host(acc);
    root.bear_event = [this](double) { return event; };
  }
};

TEST_F(Interlocks, EachHoldKeepsOneSharedQueueAndTheAutoJoinQueuesComeOnTop) {
  EXPECT_EQ(mining._mining_reserve(), 0);
  enabled = {"bear", "intel"};
  EXPECT_EQ(mining._mining_reserve(), 1) << "the bear hunt and intel hold the same queue";
  joins = 2;
  EXPECT_EQ(mining._mining_reserve(), 3);
  rig.kernel.active()._bear_done_slot = "2025-03-10";
  rig.kernel.active().completed["intel"] = rota_engine::RotaEngine::intel_slot_at(common::now());
  EXPECT_EQ(mining._mining_reserve(), 2);
  beast_waits = true;
  EXPECT_EQ(mining._mining_reserve(), 3) << "the beast's wait holds the queue too";
}

TEST_F(Interlocks, IntelHoldsNoQueueWhileStaminaHoldsItOrItsFailuresPausedIt) {
  enabled = {"intel"};
  EXPECT_TRUE(mining._intel_blocks_mining());
  stamina_held = true;
  EXPECT_FALSE(mining._intel_blocks_mining());
  stamina_held = false;
  for (int i = 0; i < 3; ++i) health._record_task_result(rig.kernel.active_key(), "intel", false);
  EXPECT_FALSE(mining._intel_blocks_mining());
  EXPECT_FALSE(mining._intel_blocks_mining());
  int said = 0;
  for (const auto& l : rig.lines) said += l.find("采矿不再等待情报") != std::string::npos;
  EXPECT_EQ(said, 1);
}

// The line is told once a slot for each title the hosting log names: a
// second account under the same title stays quiet, another title is told.
TEST_F(Interlocks, TheIntelPauseIsToldOnceASlotForEachTitle) {
  enabled = {"intel"};
  const auto told = [this] {
    int n = 0;
    for (const auto& l : rig.lines) n += l.find("采矿不再等待情报") != std::string::npos;
    return n;
  };
  const auto pause_intel = [this] {
    for (int i = 0; i < 3; ++i) health._record_task_result(rig.kernel.active_key(), "intel", false);
    EXPECT_FALSE(mining._intel_blocks_mining());
  };
  pause_intel();
  EXPECT_EQ(told(), 1);
  AccountEntry same_title = acc;
  same_title.hwnd = 12;
  same_title.title = "MuMu-2";
  ASSERT_NE(account_ckey(same_title), account_ckey(acc));
  rig.host(same_title);
  pause_intel();
  EXPECT_EQ(told(), 1);
  AccountEntry other = same_title;
  other.label = "白虎";
  rig.host(other);
  pause_intel();
  EXPECT_EQ(told(), 2);
  // The next refresh slot (16:00, past its grace) tells the same title again, once.
  clock->advance(4 * 3600.0 + 300);
  pause_intel();
  pause_intel();
  EXPECT_EQ(told(), 3);
}

// The mining channel is the window's background channel: when there is
// none, mining is told why in the background's own words, after "后台模式不可用：".
// A handle given as text or as a fraction is read as the whole number first.
TEST(MiningChannel, AnUnavailableBackgroundIsToldWithItsReason) {
  os_bridge::ScopedSimDesktop desk;
  std::string reason;
  try {
    emu_link::EmuLink(424242, [](const std::string&) {});
  } catch (const emu_link::BackgroundUnavailable& e) {
    reason = e.what();
  }
  ASSERT_FALSE(reason.empty());
  for (const Json& hwnd : {Json(424242), Json("424242"), Json(" 424242 "), Json(424242.9)}) {
    try {
      MiningLink::_mining_channel(hwnd, [](const std::string&) {});
      ADD_FAILURE() << hwnd.dump();
    } catch (const emu_link::BackgroundUnavailable& e) {
      ADD_FAILURE() << "passed on unchanged: " << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "后台模式不可用：" + reason) << hwnd.dump();
    }
  }
  EXPECT_THROW(MiningLink::_mining_channel(Json("4242.5"), [](const std::string&) {}), std::invalid_argument);
}

}  // namespace
}  // namespace frontdesk::hosting::test
