#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "common/clock.h"
#include "testing/fake_clock.h"
#include "testing/scoped_env.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace {

using emu_link::GuardedTap;
using emu_link::GuardedTapOptions;
using emu_link::detail::NativeResult;
using emu_test::ChannelTest;
using emu_test::FakeNemu;
using emu_test::Probe;
using testing::ElementsAre;
using Touch = FakeNemu::Touch;

// Native calls as the fake library saw them, with the fake clock's time.
struct Seen {
  int kind, x, y;
  double at;
};
std::vector<Seen> SEEN;
int THROW_ON_KIND = 0;  // the hook throws on the first call of this kind
void record(int kind, int x, int y) {
  SEEN.push_back({kind, x, y, common::monotonic()});
  if (kind == THROW_ON_KIND) {
    THROW_ON_KIND = 0;
    throw std::runtime_error("library fault");
  }
}

class InputTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    nemu = std::make_unique<FakeNemu>(FAKE_NEMU_LIB);
    nemu->set_size(1080, 1920);
    ch = open(instance(FAKE_NEMU_LIB));
    ASSERT_TRUE(ch->grab_raw());  // learns the device size
    SEEN.clear();
    THROW_ON_KIND = 0;
    nemu->set_hook(record);
    device->clear_logs();
  }
  void TearDown() override {
    nemu->set_hook(nullptr);
    ChannelTest::TearDown();
  }
  std::vector<Seen> touches_seen() const {
    std::vector<Seen> out;
    for (const auto& s : SEEN)
      if (s.kind != 3) out.push_back(s);
    return out;
  }
  std::vector<std::string> shell_inputs() const {
    std::vector<std::string> out;
    for (const auto& l : device->device_log())
      if (l.starts_with("input")) out.push_back(l);
    return out;
  }

  testkit::ScopedFakeClock clock;
  std::unique_ptr<FakeNemu> nemu;
  std::unique_ptr<emu_link::EmuLink> ch;
};

TEST_F(InputTest, NativeTapHoldsTheDefaultAndSendsNoShellTap) {
  EXPECT_TRUE(ch->click({0.5, 0.5}));
  EXPECT_TRUE(ch->last_click_was_ipc());
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{0, 0, 0}));
  auto t = touches_seen();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NEAR(t[1].at - t[0].at, 0.045, 1e-9);
  EXPECT_TRUE(shell_inputs().empty());
  EXPECT_TRUE(ch->before_input());
}

TEST_F(InputTest, DisabledNativeTouchTapsThroughTheShell) {
  ch->confirm_ipc_touch();
  ch->disable_ipc_touch();
  EXPECT_TRUE(ch->ipc_touch_verified());
  EXPECT_TRUE(ch->click({0.25, 0.75}));
  EXPECT_FALSE(ch->last_click_was_ipc());
  EXPECT_TRUE(nemu->touches().empty());
  EXPECT_THAT(shell_inputs(), ElementsAre("input tap 270 1440"));
  // The mark belongs to the object: a new channel of the instance taps natively.
  auto other = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 540, 960}, 1009);
  EXPECT_TRUE(other->click({0.5, 0.5}));
  EXPECT_TRUE(other->last_click_was_ipc());
}

TEST_F(InputTest, TouchDownRetriesOnceOverAFreshConnectionThenFallsBack) {
  nemu->fail(FakeNemu::TOUCH_DOWN, 0, 1);
  EXPECT_TRUE(ch->click({0.5, 0.5}));
  EXPECT_TRUE(ch->last_click_was_ipc());
  EXPECT_EQ(nemu->disconnects(), 1);

  nemu->fail(FakeNemu::TOUCH_DOWN, 0, 2);
  EXPECT_TRUE(ch->click({0.5, 0.5}));
  EXPECT_FALSE(ch->last_click_was_ipc());
  EXPECT_THAT(shell_inputs(), ElementsAre("input tap 540 960"));
}

// A press whose lift fails is no native tap: the shell taps as well, so the
// game may see two taps there.
TEST_F(InputTest, AFailedLiftAfterTouchDownIsFollowedByTheShellTap) {
  nemu->fail(FakeNemu::TOUCH_UP, 0, 1);
  EXPECT_TRUE(ch->click({0.5, 0.5}));
  EXPECT_FALSE(ch->last_click_was_ipc());
  EXPECT_THAT(shell_inputs(), ElementsAre("input tap 540 960"));
  // The finger was lifted by a second try.
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{0, 0, 0}));

  THROW_ON_KIND = 2;  // an error during the lift
  EXPECT_TRUE(ch->click_fast({0.5, 0.5}));
  EXPECT_THAT(shell_inputs(), ElementsAre("input tap 540 960", "input tap 540 960"));
  EXPECT_EQ(nemu->touches().back(), (Touch{0, 0, 0}));
}

TEST_F(InputTest, ClickFastHoldsAsAskedAndTakesNoBeforeFrame) {
  ASSERT_FALSE(ch->before_input());
  EXPECT_TRUE(ch->click_fast({0.5, 0.5}, 0.1));
  EXPECT_TRUE(ch->click_fast({0.5, 0.5}));
  EXPECT_TRUE(ch->click_fast({0.5, 0.5}, 0.0));
  EXPECT_TRUE(ch->click_fast({0.5, 0.5}, -1.0));
  auto t = touches_seen();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_NEAR(t[1].at - t[0].at, 0.1, 1e-9);
  EXPECT_NEAR(t[3].at - t[2].at, 0.045, 1e-9);
  EXPECT_EQ(t[5].at, t[4].at);
  EXPECT_EQ(t[7].at, t[6].at);
  EXPECT_FALSE(ch->before_input());
  EXPECT_EQ(ch->last_input(), t[6].at);
}

TEST_F(InputTest, UnknownDeviceSizeSendsNothing) {
  nemu->fail_connect(true);
  device->set_offline(true);
  auto blind = open(instance(FAKE_NEMU_LIB, "mumu", 1), common::Rect{0, 0, 540, 960}, 1010);
  device->clear_logs();
  EXPECT_FALSE(blind->click({0.5, 0.5}));
  EXPECT_FALSE(blind->click_fast({0.5, 0.5}));
  EXPECT_EQ(blind->click_guarded({0.5, 0.5}), GuardedTap::failed);
  EXPECT_FALSE(blind->swipe({0.1, 0.1}, {0.9, 0.9}));
  EXPECT_TRUE(nemu->touches().empty());
  EXPECT_TRUE(shell_inputs().empty());
}

// Without a device size every point of a drag tries to learn it, as many
// captures as points, before the drag is given up.
TEST_F(InputTest, EveryPointOfADragIsMappedBeforeItIsGivenUp) {
  nemu->fail_connect(true);
  device->set_offline(true);
  auto blind = open(instance(FAKE_NEMU_LIB, "mumu", 1), common::Rect{0, 0, 540, 960}, 1010);
  auto raw_captures = [&] {
    auto calls = device->adb_calls();
    return std::count(calls.begin(), calls.end(), "-s 127.0.0.1:16384 exec-out screencap");
  };
  device->clear_logs();
  EXPECT_FALSE(blind->swipe({0.1, 0.1}, {0.9, 0.9}));
  EXPECT_EQ(raw_captures(), 3);  // the hook's, then one for each end
  device->clear_logs();
  EXPECT_FALSE(blind->swipe_path({{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}}));
  EXPECT_EQ(raw_captures(), 4);
  EXPECT_TRUE(nemu->touches().empty());
  EXPECT_TRUE(shell_inputs().empty());
}

TEST_F(InputTest, KeysGoThroughTheShellByTheirCodes) {
  for (const char* name : {"ESC", "back", "home", "Enter"}) EXPECT_TRUE(ch->key(name)) << name;
  EXPECT_THAT(shell_inputs(),
              ElementsAre("input keyevent 4", "input keyevent 4", "input keyevent 3", "input keyevent 66"));
  const double before = ch->last_input();
  clock->advance(1.0);
  EXPECT_FALSE(ch->key("Space"));
  EXPECT_EQ(logs.back(), "后台模式不支持按键「Space」");
  EXPECT_EQ(ch->last_input(), before);
  EXPECT_TRUE(nemu->touches().empty());
}

// ---- guarded tap ----

TEST_F(InputTest, GuardedTapPollsDuringTheHoldAndLiftsInPlace) {
  int polls = 0;
  GuardedTapOptions o;
  o.should_abort = [&] { return ++polls < 0; };
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::clicked);
  EXPECT_EQ(polls, 17);
  EXPECT_TRUE(ch->last_click_was_ipc());
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{0, 0, 0}));
  EXPECT_TRUE(shell_inputs().empty());
  EXPECT_FALSE(ch->before_input());

  struct Case {
    double hold;
    std::optional<double> poll;
    int polls;
  } cases[] = {{0.5, 0.004, 20}, {0.001, 0.004, 1}, {0.068, 0.0, 1}, {0.068, std::nullopt, 1}, {0.0, 0.004, 1}};
  for (const auto& c : cases) {
    polls = 0;
    o.hold = c.hold;
    o.poll_interval = c.poll;
    const double t0 = common::monotonic();
    EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::clicked);
    EXPECT_EQ(polls, c.polls) << c.hold;
    EXPECT_NEAR(common::monotonic() - t0, c.hold, 1e-9);
  }
  o.should_abort = nullptr;
  o.hold = 0.068;
  const double t0 = common::monotonic();
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::clicked);
  EXPECT_NEAR(common::monotonic() - t0, 0.068, 1e-9);
}

TEST_F(InputTest, GuardedTapSlidesToTheSafePointWhenAborted) {
  GuardedTapOptions o;
  o.should_abort = [] { return true; };
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::aborted);
  EXPECT_TRUE(ch->last_click_was_ipc());
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{1, 540, 1536}, Touch{0, 0, 0}));
  auto t = touches_seen();
  EXPECT_NEAR(t[1].at - t[0].at, 0.004, 1e-9);
  EXPECT_NEAR(t[2].at - t[1].at, 0.004, 1e-9);

  for (int steps : {2, 0, -3}) {
    nemu->call<void (*)()>("fake_nemu_reset")();
    o.cancel_steps = steps;
    o.cancel_frac = {0.5, 0.75};
    EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::aborted);
    if (steps == 2)
      EXPECT_THAT(nemu->touches(),
                  ElementsAre(Touch{1, 540, 960}, Touch{1, 540, 1200}, Touch{1, 540, 1440}, Touch{0, 0, 0}));
    else
      EXPECT_EQ(nemu->touches().size(), 3u);
  }
  EXPECT_TRUE(shell_inputs().empty());
}

TEST_F(InputTest, GuardedTapShellPathOnlyWhenAllowed) {
  ch->disable_ipc_touch();
  GuardedTapOptions o;
  o.allow_adb_fallback = false;
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::failed);
  EXPECT_TRUE(shell_inputs().empty());
  o.allow_adb_fallback = true;
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::clicked);
  EXPECT_FALSE(ch->last_click_was_ipc());
  EXPECT_THAT(shell_inputs(), ElementsAre("input tap 540 960"));
  EXPECT_TRUE(nemu->touches().empty());
  EXPECT_STREQ(emu_link::to_string(GuardedTap::clicked), "clicked");
  EXPECT_STREQ(emu_link::to_string(GuardedTap::aborted), "aborted");
  EXPECT_STREQ(emu_link::to_string(GuardedTap::failed), "false");
}

TEST_F(InputTest, GuardedTapFailuresAfterTheFingerWentDownLiftItAndNeverShellTap) {
  GuardedTapOptions o;
  o.should_abort = []() -> bool { throw std::runtime_error("probe failed"); };
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::failed);
  EXPECT_FALSE(ch->last_click_was_ipc());
  // Slid to the safe point and lifted.
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{1, 540, 1536}, Touch{0, 0, 0}));

  nemu->call<void (*)()>("fake_nemu_reset")();
  nemu->fail(FakeNemu::TOUCH_UP, 0, 1);
  o.should_abort = nullptr;
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::failed);
  EXPECT_FALSE(ch->last_click_was_ipc());
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{0, 0, 0}));
  EXPECT_TRUE(shell_inputs().empty());
}

// A cancelled press counts as aborted whatever its lift answered; it is lifted
// once more on the way out, and never followed by a shell tap.
TEST_F(InputTest, ACancelledPressIsAbortedWhateverItsLiftAnswered) {
  GuardedTapOptions o;
  o.should_abort = [] { return true; };
  nemu->fail(FakeNemu::TOUCH_UP, 0, 1);
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::aborted);
  EXPECT_TRUE(ch->last_click_was_ipc());
  // Slid to the safe point, the refused lift, then the second one.
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{1, 540, 1536}, Touch{0, 0, 0}));
  auto t = touches_seen();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[2].kind, 2);
  EXPECT_EQ(t[3].kind, 2);

  nemu->call<void (*)()>("fake_nemu_reset")();
  nemu->set_hook(record);
  nemu->fail(FakeNemu::TOUCH_UP, 0, 2);
  EXPECT_EQ(ch->click_guarded({0.5, 0.5}, o), GuardedTap::aborted);
  EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, 540, 960}, Touch{1, 540, 1536}));
  EXPECT_TRUE(shell_inputs().empty());
}

// ---- points ----

TEST_F(InputTest, PointsThatAreNotNumbersAreRefusedAndNothingIsSent) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const common::FracPoint bad[] = {{nan, 0.5}, {0.5, nan}, {inf, 0.5}, {0.5, -inf}, {nan, nan}};
  using Op = std::function<void(common::FracPoint)>;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"click", [&](common::FracPoint p) { ch->click(p); }},
      {"click_fast", [&](common::FracPoint p) { ch->click_fast(p); }},
      {"click_guarded", [&](common::FracPoint p) { ch->click_guarded(p); }},
      {"click_guarded cancel point",
       [&](common::FracPoint p) {
         GuardedTapOptions o;
         o.cancel_frac = p;
         ch->click_guarded({0.5, 0.5}, o);
       }},
      {"swipe from",
       [&](common::FracPoint p) {
         ch->swipe(p, {0.5, 0.5});
       }},
      {"swipe to",
       [&](common::FracPoint p) {
         ch->swipe({0.5, 0.5}, p);
       }},
      {"swipe_path",
       [&](common::FracPoint p) {
         ch->swipe_path({{0.1, 0.1}, {0.2, 0.2}, p});
       }},
  };
  // The point is read where it is mapped: the input's time is taken, and
  // the before-input frame, before it is refused.
  for (bool native : {true, false}) {
    if (!native) ch->disable_ipc_touch();
    for (const auto& [name, op] : ops)
      for (const auto& p : bad) {
        common::sleep(1.0);
        EXPECT_THROW(op(p), std::invalid_argument) << name << (native ? " native" : " shell");
        EXPECT_EQ(ch->last_input(), common::monotonic()) << name;
      }
  }
  EXPECT_TRUE(nemu->touches().empty());
  EXPECT_TRUE(shell_inputs().empty());
  const auto captures = [] {
    return std::count_if(SEEN.begin(), SEEN.end(), [](const Seen& s) { return s.kind == 3; });
  };
  SEEN.clear();
  EXPECT_THROW(ch->click({nan, 0.5}), std::invalid_argument);
  EXPECT_EQ(captures(), 2) << "the before-input frame: its size query and its picture";

  // A device of unknown size is captured first, to learn it.
  auto fresh = open(instance(FAKE_NEMU_LIB, "mumu", 1), common::Rect{0, 0, 540, 960}, 1002);
  SEEN.clear();
  EXPECT_THROW(fresh->click_fast({nan, 0.5}), std::invalid_argument);
  EXPECT_EQ(captures(), 2);
  EXPECT_EQ(Probe::device_size(*fresh), std::make_pair(1080, 1920));
  EXPECT_TRUE(nemu->touches().empty());
}

TEST_F(InputTest, FiniteFractionsOutsideThePictureGoToItsEdgePixels) {
  const double big = std::numeric_limits<double>::max();
  struct Case {
    common::FracPoint frac;
    cv::Point want;
  } cases[] = {
      {{1e300, 0.5}, {1079, 960}}, {{-1e300, 2.0}, {0, 1919}},      {{big, -big}, {1079, 0}},
      {{1.0, 1.0}, {1079, 1919}},  {{1.2, -0.2}, {1079, 0}},        {{0.9996, 0.0}, {1079, 0}},
      {{-1e-300, 1e-300}, {0, 0}}, {{1e-3, 1.0 - 1e-3}, {1, 1918}},
  };
  for (const auto& c : cases) {
    nemu->call<void (*)()>("fake_nemu_reset")();
    nemu->set_size(1080, 1920);  // click's before-input capture reads it
    EXPECT_TRUE(ch->click_fast(c.frac, 0.0));
    EXPECT_THAT(nemu->touches(), ElementsAre(Touch{1, c.want.x, c.want.y}, Touch{0, 0, 0})) << c.frac.x;
  }
  ch->disable_ipc_touch();
  std::vector<std::string> want;
  for (const auto& c : cases) {
    EXPECT_TRUE(ch->click(c.frac));
    want.push_back("input tap " + std::to_string(c.want.x) + " " + std::to_string(c.want.y));
  }
  EXPECT_EQ(shell_inputs(), want);
}

// ---- swipes ----

TEST_F(InputTest, NativeSwipeMovesInEvenStepsThenHoldsAndLifts) {
  EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5}));
  auto t = touches_seen();
  ASSERT_EQ(t.size(), 14u);
  for (int i = 0; i <= 12; ++i) {
    EXPECT_EQ(t[i].kind, 1);
    EXPECT_EQ(t[i].x, 216 + 54 * i);
    EXPECT_EQ(t[i].y, 960);
  }
  EXPECT_NEAR(t[1].at - t[0].at, 0.55 / 12, 1e-9);
  EXPECT_NEAR(t[13].at - t[12].at, 0.25, 1e-9);
  EXPECT_EQ(t[13].kind, 2);
  EXPECT_TRUE(shell_inputs().empty());

  for (auto [steps, moves] : std::vector<std::pair<int, int>>{{0, 12}, {1, 2}, {7, 7}}) {
    SEEN.clear();
    EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5}, 0.55, steps));
    EXPECT_EQ(touches_seen().size(), static_cast<std::size_t>(moves + 2)) << steps;
  }
  // Device x 0 to 5 in two steps: the middle 2.5 goes to 2.
  SEEN.clear();
  EXPECT_TRUE(ch->swipe({0.0, 0.5}, {5.0 / 1080, 0.5}, 0.55, 2));
  EXPECT_EQ(touches_seen()[1].x, 2);
}

TEST_F(InputTest, SwipeOntoTheSamePointHasNoEndHold) {
  EXPECT_TRUE(ch->swipe({0.5, 0.5}, {0.5, 0.5}, 0.3, 2));
  auto t = touches_seen();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_NEAR(t[3].at - t[2].at, 0.0, 1e-9);
  ch->disable_ipc_touch();
  EXPECT_TRUE(ch->swipe({0.5, 0.5}, {0.5, 0.5}, 0.3));
  EXPECT_THAT(shell_inputs(), ElementsAre("input swipe 540 960 540 960 300"));
}

TEST_F(InputTest, RefusedMoveLiftsTheFingerBeforeTheStraightSwipe) {
  nemu->fail(FakeNemu::TOUCH_DOWN, 3, 1);  // press and two moves go, the third move is refused
  EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5}));
  auto touches = nemu->touches();
  ASSERT_EQ(touches.size(), 4u);
  EXPECT_EQ(touches.back(), (Touch{0, 0, 0}));
  EXPECT_THAT(shell_inputs(), ElementsAre("input swipe 216 960 864 960 550"));
}

// A refused release makes the native drag a failure: the straight swipe
// follows, so the gesture may reach the device twice.
TEST_F(InputTest, ADragWithARefusedReleaseIsSwipedAgainByTheShell) {
  nemu->fail(FakeNemu::TOUCH_UP, 0, 1);
  EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5}));
  EXPECT_THAT(shell_inputs(), ElementsAre("input swipe 216 960 864 960 550"));
  EXPECT_EQ(nemu->touches().back(), (Touch{0, 0, 0}));  // lifted by the second try
  device->clear_logs();

  // An error on a move: one lift, then the straight swipe.
  nemu->call<void (*)()>("fake_nemu_reset")();
  nemu->set_size(1080, 1920);
  SEEN.clear();
  // Counted from this drag on: a repeat of the test counts afresh.
  static int downs;
  downs = 0;
  struct Once {
    static void hook(int kind, int x, int y) {
      record(kind, x, y);
      if (kind == 1 && ++downs == 2) throw std::runtime_error("lost");
    }
  };
  nemu->set_hook(Once::hook);
  EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5}));
  EXPECT_EQ(nemu->touches().back(), (Touch{0, 0, 0}));
  EXPECT_THAT(shell_inputs(), ElementsAre("input swipe 216 960 864 960 550"));
}

TEST_F(InputTest, NativeTrackIsSentWhole) {
  std::vector<common::FracPoint> path;
  for (int i = 0; i < 17; ++i) path.push_back({0.1 + 0.05 * i, 0.5});
  EXPECT_TRUE(ch->swipe_path(path, 1.2));
  EXPECT_EQ(touches_seen().size(), 18u);
  SEEN.clear();
  EXPECT_TRUE(ch->swipe_path({{0.5, 0.5}, {0.7, 0.7}, {0.5, 0.5}}, 0.4));
  auto t = touches_seen();
  ASSERT_EQ(t.size(), 3u);  // press, one move onto the same point, release
  EXPECT_NEAR(t[1].at - t[0].at, 0.4, 1e-9);
  EXPECT_NEAR(t[2].at - t[1].at, 0.0, 1e-9);

  SEEN.clear();
  EXPECT_EQ(Probe::swipe_ipc(*ch, {{1, 1}, {2, 2}}, 0.005), NativeResult::done);
  EXPECT_NEAR(touches_seen()[1].at - touches_seen()[0].at, 0.008, 1e-9);

  const double t0 = ch->last_input();
  clock->advance(1.0);
  EXPECT_FALSE(ch->swipe_path({}));
  EXPECT_FALSE(ch->swipe_path({{0.5, 0.5}}));
  EXPECT_GT(ch->last_input(), t0);
}

class ShellSwipeTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    device->screen_raw(cv::Mat(1920, 1080, CV_8UC3, cv::Scalar(0, 0, 0)));
    ch = open(instance(std::nullopt, "ldplayer"));
    ASSERT_TRUE(ch->grab_raw()) << ::testing::PrintToString(logs);
    device->clear_logs();
  }
  std::vector<std::string> inputs() const {
    std::vector<std::string> out;
    for (const auto& l : device->device_log())
      if (l.starts_with("input")) out.push_back(l);
    return out;
  }
  std::unique_ptr<emu_link::EmuLink> ch;
};

TEST_F(ShellSwipeTest, LineSwipeDurationsInMilliseconds) {
  EXPECT_TRUE(Probe::shell(*ch).swipe({1, 2}, {3, 4}, 0.03));
  EXPECT_TRUE(Probe::shell(*ch).swipe({1, 2}, {3, 4}, 0.0555));
  EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5}, 0.55));
  EXPECT_THAT(inputs(),
              ElementsAre("input swipe 1 2 3 4 50", "input swipe 1 2 3 4 55", "input swipe 216 960 864 960 550"));
}

TEST_F(ShellSwipeTest, MotioneventScriptResamplesTheTrack) {
  std::vector<common::FracPoint> eight;
  for (int i = 0; i < 8; ++i) eight.push_back({(100.0 + 10 * i) / 1080, 0.5});
  EXPECT_TRUE(ch->swipe_path(eight, 0.3));
  EXPECT_THAT(inputs(), ElementsAre("input motionevent DOWN 100 960", "input motionevent MOVE 110 960",
                                    "input motionevent MOVE 130 960", "input motionevent MOVE 140 960",
                                    "input motionevent MOVE 160 960", "input motionevent MOVE 170 960",
                                    "input motionevent UP 170 960"));
  device->clear_logs();
  EXPECT_TRUE(ch->swipe_path({{0.1, 0.5}, {0.9, 0.5}}, 2.0));
  EXPECT_THAT(inputs(), ElementsAre("input motionevent DOWN 108 960", "input motionevent MOVE 972 960",
                                    "input motionevent UP 972 960"));
  device->clear_logs();
  EXPECT_TRUE(ch->swipe_path({{0.5, 0.5}, {0.6, 0.6}, {0.5, 0.5}}, 0.3));
  EXPECT_THAT(inputs(), ElementsAre("input swipe 540 960 540 960 300"));
}

TEST_F(ShellSwipeTest, MissingMotioneventSwitchesToStraightSwipesForGood) {
  device->can("input motionevent DOWN 108 960", "Error: Unknown command: motionevent\n");
  EXPECT_TRUE(ch->swipe_path({{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}, 0.3));
  EXPECT_TRUE(Probe::no_motionevent(*ch));
  EXPECT_EQ(logs, std::vector<std::string>{"后台滑动：设备不支持 input motionevent，改用直线滑动"});
  EXPECT_EQ(inputs().back(), "input swipe 108 960 972 960 300");
  device->clear_logs();
  EXPECT_TRUE(ch->swipe_path({{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}, 0.3));
  EXPECT_THAT(inputs(), ElementsAre("input swipe 108 960 972 960 300"));
  EXPECT_EQ(logs, std::vector<std::string>{"后台滑动：设备不支持 input motionevent，改用直线滑动"});
}

// Qt sets the C locale from the user's on Linux; a decimal comma in the
// script's pauses would make the device's sleep refuse them and the drag a fling.
TEST_F(ShellSwipeTest, TheScriptsPausesKeepADecimalPointUnderADecimalCommaLocale) {
  testkit::install_fake_tool("fake_device_program", device->dir / "device_bin", "sleep" + testkit::fake_tool_suffix());
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const std::optional<std::string> locpath = testkit::get_env("LOCPATH");
  const char* comma = nullptr;
  {
#ifndef _WIN32
    // The build's own locales, for the locale's loading only.
    const char* own = std::getenv("VEXO_TEST_LOCALES");
    if (!own || !*own) own = VEXO_TEST_LOCALES_DIR;
    testkit::ScopedEnv locales("LOCPATH", std::string(own));
#endif
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "German"})
      if (std::setlocale(LC_NUMERIC, n)) {
        comma = n;
        break;
      }
  }
  EXPECT_EQ(testkit::get_env("LOCPATH"), locpath) << "later tests see the variable as it was";
  ASSERT_NE(comma, nullptr) << "no decimal-comma locale (the build makes one under VEXO_TEST_LOCALES)";
  const bool swiped = ch->swipe_path({{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}, 0.6);
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_TRUE(swiped);
  std::vector<std::string> pauses;
  for (const auto& l : device->device_log())
    if (l.starts_with("sleep")) pauses.push_back(l);
  EXPECT_THAT(pauses, ElementsAre("sleep 0.20", "sleep 0.25"));
}

TEST_F(ShellSwipeTest, AFailedMotioneventScriptEndsTheDragWithNothingMoreSent) {
  device->can("input motionevent UP 972 960", "", 1);
  EXPECT_FALSE(ch->swipe_path({{0.1, 0.5}, {0.9, 0.5}}, 0.3));
  // The shell's own retry runs the script once more; after that nothing
  // follows: no straight swipe and no lift of its own.
  EXPECT_THAT(inputs(), ElementsAre("input motionevent DOWN 108 960", "input motionevent MOVE 972 960",
                                    "input motionevent UP 972 960", "input motionevent DOWN 108 960",
                                    "input motionevent MOVE 972 960", "input motionevent UP 972 960"));
  EXPECT_FALSE(Probe::no_motionevent(*ch));
}

TEST_F(ShellSwipeTest, InputWhoseStatusDoesNotReadLandsOnceAndCountsAsSent) {
  emu_test::write_file(device->dir / "status_noise", "\x1b[0m?");
  device->clear_logs();
  EXPECT_TRUE(ch->click({0.5, 0.5}));
  EXPECT_TRUE(ch->swipe({0.2, 0.5}, {0.8, 0.5}, 0.3));
  EXPECT_TRUE(ch->key("back"));
  EXPECT_THAT(inputs(), ElementsAre("input tap 540 960", "input swipe 216 960 864 960 300", "input keyevent 4"));
  for (const auto& call : device->adb_calls()) EXPECT_THAT(call, testing::Not(testing::HasSubstr("input")));
  EXPECT_TRUE(logs.empty()) << ::testing::PrintToString(logs);
}

TEST_F(ShellSwipeTest, FailedMotioneventLineIsNotFollowedByAStraightSwipe) {
  device->set_offline(true);
  EXPECT_FALSE(ch->swipe_path({{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}, 0.3));
  auto calls = device->adb_calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.find("input swipe") != std::string::npos; }),
            0);
}

}  // namespace

namespace {

TEST_F(InputTest, GrabsAndTapsOfTwoChannelsOnOneInstanceRunTogether) {
  nemu->set_hook(nullptr);  // the recorder is for one thread
  auto other = open(instance(FAKE_NEMU_LIB), common::Rect{0, 0, 540, 960}, 1011);
  std::atomic<int> frames{0};
  std::thread grabber([&] {
    for (int i = 0; i < 20; ++i)
      if (other->grab_fast()) ++frames;
  });
  int taps = 0;
  for (int i = 0; i < 20; ++i) taps += ch->click_fast({0.5, 0.5}) ? 1 : 0;
  grabber.join();
  EXPECT_EQ(frames.load(), 20);
  EXPECT_EQ(taps, 20);
  EXPECT_EQ(nemu->touches().size(), 40u);
}

}  // namespace
