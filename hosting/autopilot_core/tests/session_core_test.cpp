#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "session_rig.h"

namespace autopilot::test {
namespace {

class AdbMacChannel : public testkit::ScriptedChannel, public common::InstanceHolder {
 public:
  std::optional<std::string> kind;
  std::optional<std::string> instance_kind() const override { return kind; }
};

TEST(SessionWaits, ExactJitteredAndUrgent) {
  SessionRig rig;
  auto& s = *rig.s;
  double t0 = common::monotonic();
  EXPECT_TRUE(s._wait(0));
  EXPECT_TRUE(s._wait(-1));
  EXPECT_EQ(common::monotonic(), t0);
  for (int i = 0; i < 20; ++i) {
    t0 = common::monotonic();
    EXPECT_TRUE(s.sleep(1.0));
    const double took = common::monotonic() - t0;
    EXPECT_GE(took, 0.8 - 1e-9);
    EXPECT_LT(took, 1.25 + 1e-9);
  }
  {
    auto outer = s._urgent();
    t0 = common::monotonic();
    s.sleep(1.0);
    EXPECT_NEAR(common::monotonic() - t0, 1.0, 0.051);
    { auto inner = s._urgent(); }
    EXPECT_TRUE(s._urgent_mode);
    EXPECT_TRUE(s.ch->urgent());
  }
  EXPECT_FALSE(s._urgent_mode);
  EXPECT_FALSE(s.ch->urgent());
  try {
    auto scope = s._urgent();
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(s._urgent_mode);
  EXPECT_FALSE(s.ch->urgent());
}

TEST(SessionWaits, StopFromAnotherThreadEndsAWaitQuickly) {
  SessionArgs a;
  a.channel = std::make_shared<testkit::ScriptedChannel>();
  SessionCore s(std::move(a));
  auto start = std::chrono::steady_clock::now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.stop();
  });
  EXPECT_FALSE(s._wait(10));
  stopper.join();
  // Cut short, whenever the stop came: the whole wait is ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(s.alive());
  EXPECT_FALSE(s.sleep(1));
  EXPECT_FALSE(s._precise_swipe({0.1, 0.1}, {0.2, 0.2}, 0.5, 10));
}

TEST(SessionWaits, AliveTestIsReplaceable) {
  SessionRig rig;
  bool ok = false;
  rig.s->alive_fn = [&] { return ok; };
  EXPECT_FALSE(rig.s->_wait(1));
  rig.s->alive_fn = nullptr;
  EXPECT_TRUE(rig.s->_wait(0.1));
}

TEST(SessionSwipes, QueueSwipeDirectionsAndPreciseSwipe) {
  SessionRig rig;
  ASSERT_TRUE(rig.s->_queue_swipe(true));
  ASSERT_TRUE(rig.s->_queue_swipe());
  ASSERT_TRUE(rig.s->_precise_swipe({0.5, 0.7}, {0.5, 0.3}, 0.8, 16));
  auto ev = rig.ch().events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_NEAR(ev[0].point.y, 0.44, 0.004);
  EXPECT_NEAR(ev[0].to.y, 0.65, 0.004);
  EXPECT_NEAR(ev[1].point.y, 0.65, 0.004);
  EXPECT_NEAR(ev[1].to.y, 0.44, 0.004);
  EXPECT_EQ(ev[2].kind, testkit::InputEvent::Kind::Swipe);
  EXPECT_EQ(ev[2].point, (FracPoint{0.5, 0.7}));
  EXPECT_EQ(ev[2].to, (FracPoint{0.5, 0.3}));
  EXPECT_EQ(ev[2].duration, 0.8);
  EXPECT_EQ(ev[2].steps, 16);
}

TEST(SessionBudget, MacChannelsWaitLonger) {
  testkit::ScopedFakeClock clock;
  auto ch = std::make_shared<AdbMacChannel>();
  SessionArgs a;
  a.channel = ch;
  SessionCore s(std::move(a));
  struct Case {
    std::optional<std::string> kind;
    bool urgent;
    double timeout;
    double ahead;
    int polls;
  };
  const Case cases[] = {
      {"adb_mac", false, 2, 6, 3}, {"mumu_mac", false, 8, 8, 3},   {"adb_mac", true, 2, 2, 3},
      {"mumu", false, 2, 2, 2},    {std::nullopt, false, 2, 2, 2}, {"adb_mac", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ch->kind = c.kind;
    s._urgent_mode = c.urgent;
    auto b = s._wait_budget(c.timeout);
    EXPECT_DOUBLE_EQ(b.deadline - common::monotonic(), c.ahead) << c.kind.value_or("-");
    EXPECT_EQ(b.min_polls, c.polls);
    EXPECT_EQ(s._is_mac_adb_channel(), c.kind == "adb_mac" || c.kind == "mumu_mac");
  }
  ch->kind = std::nullopt;
  EXPECT_EQ(s._wait_budget(std::string(" 2.5 ")).min_polls, 2);
  EXPECT_THROW(s._wait_budget(std::string("abc")), std::invalid_argument);
  // A numeric text of any length in either case is the number it spells, in
  // every locale.
  const std::string zeros(400, '0');
  const std::pair<std::string, double> texts[] = {
      {"2.5E0", 2.5},      {"1E-400", 0.0},   {"0." + zeros + "1", 0.0}, {"0." + zeros + "3E401", 3.0},
      {"1E400", HUGE_VAL}, {"1_000", 1000.0}, {"2_5e-1", 2.5},           {"１２", 12.0}};
  for (const auto& [text, ahead] : texts) {
    const auto b = s._wait_budget(text);
    EXPECT_DOUBLE_EQ(b.deadline - common::monotonic(), ahead) << text.substr(0, 30);
    EXPECT_EQ(b.min_polls, ahead > 0 ? 2 : 0) << text.substr(0, 30);
  }
  for (const char* junk : {"0x2", "1e", "", "2,5", "1__000", "_1", "1_000_"})
    EXPECT_THROW(s._wait_budget(std::string(junk)), std::invalid_argument);
}

TEST(SessionConstruction, ForegroundChannelFactoryAndDefaultCallbacks) {
  SessionArgs none;
  none.hwnd = 5;
  set_foreground_channel_factory(nullptr);
  EXPECT_THROW(SessionCore{none}, std::runtime_error);
  int made = 0;
  set_foreground_channel_factory([&](common::Hwnd h, LogFn, ClickFn, KeyFn) {
    ++made;
    return std::make_shared<testkit::ScriptedChannel>(h);
  });
  SessionCore s(none);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(s.ch->hwnd(), 5);
  SessionArgs given;
  given.channel = std::make_shared<testkit::ScriptedChannel>(9);
  SessionCore g(given);
  EXPECT_EQ(made, 1);
  set_foreground_channel_factory(nullptr);
  s.on_queues(std::nullopt, {});
  s.on_progress(nlohmann::json::object());
  s.on_resources({});
  s.on_roles({});
  EXPECT_EQ(s.mode, Mode::all);
  EXPECT_TRUE(s.options.daily_auto_claim);
  EXPECT_TRUE(s.options.intel_auto_claim);
  EXPECT_FALSE(s.options._home_at.has_value());
}

}  // namespace
}  // namespace autopilot::test
