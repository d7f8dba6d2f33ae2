#include "emu_link/emu_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>

#include "common/process.h"

#include "channel_fixture.h"
#include "emu_link/adb_shell.h"
#include "emu_link/keptlive.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/window_rects.h"
#include "testing/fake_clock.h"

namespace {

using emu_link::BackgroundUnavailable;
using emu_link::EmuLink;
using emu_test::ChannelTest;
using emu_test::DESK_CMD;
using emu_test::Probe;
using testing::ElementsAre;
using testing::ElementsAreArray;
namespace d = emu_link::detail;

TEST_F(ChannelTest, ConstructionConnectsOnceAndKeepsTheInstance) {
  auto inst = instance(std::nullopt, "ldplayer");
  auto ch = open(inst);
  EXPECT_EQ(ch->instance(), inst);
  EXPECT_EQ(ch->instance_kind(), "ldplayer");
  EXPECT_EQ(ch->hwnd(), 1001);
  EXPECT_EQ(ch->last_input(), 0.0);
  EXPECT_FALSE(ch->before_input());
  EXPECT_TRUE(d::_adb_connected.contains("127.0.0.1:16384"));
  auto second = open(inst, common::Rect{0, 0, 540, 960}, 1002);
  EXPECT_THAT(device->adb_calls(), ElementsAre("connect 127.0.0.1:16384"));
  // Reached through the second interface, as callers do.
  common::InputChannel* base = ch.get();
  EXPECT_NE(dynamic_cast<emu_link::BackgroundExtras*>(base), nullptr);
  EXPECT_NE(dynamic_cast<common::AppControl*>(base), nullptr);
}

TEST_F(ChannelTest, RefusedWindowsNeverRunAdbConnect) {
  os_bridge::ScopedSimDesktop desk;
  common::Hwnd h = desk->add_window("Notepad", {0, 0, 300, 300});
  try {
    EmuLink ch(h, [](const std::string&) {});
    FAIL();
  } catch (const BackgroundUnavailable& e) {
    EXPECT_STREQ(e.what(), emu_link::NO_SUPPORTED_EMULATOR_MSG);
  }
  // MuMu with keep-alive on.
  emu_test::FakeMuMu mumu(tmp.path() / "MuMu");
  mumu.set_setting(R"({"app_keptlive":"true"})");
  auto inst = std::make_shared<emu_link::EmulatorInstance>(mumu.root.string(), mumu.manager.string(), mumu.adb.string(),
                                                           std::nullopt, 0, "127.0.0.1:5555");
  {
    std::lock_guard<std::mutex> guard(d::_lock);
    d::_instances[77] = inst;
  }
  try {
    EmuLink ch(77, [](const std::string&) {});
    FAIL();
  } catch (const BackgroundUnavailable& e) {
    EXPECT_STREQ(e.what(), emu_link::KEPTLIVE_ERROR_MSG);
  }
  EXPECT_EQ(d::_adb_connected.size(), 0u);
}

// A connect that completes counts, whatever adb printed; the device is
// connected again at the first "not found" or "offline".
TEST_F(ChannelTest, ACompletedAdbConnectCountsWhateverItPrinted) {
  device->set_offline(true);  // the fake then prints "failed to connect"
  auto ch = open(instance(std::nullopt, "ldplayer"));
  EXPECT_TRUE(d::_adb_connected.contains("127.0.0.1:16384"));
  Probe::shell(*ch).connect();
  auto calls = device->adb_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "connect 127.0.0.1:16384"), 1) << "connected once";

  // adb itself missing: refused with the start error.
  d::_adb_connected.clear();
  auto missing = std::make_shared<emu_link::EmulatorInstance>(tmp.path().string(), "", (tmp.path() / "no_adb").string(),
                                                              std::nullopt, 0, "127.0.0.1:1", "ldplayer");
  {
    std::lock_guard<std::mutex> guard(d::_lock);
    d::_instances[55] = missing;
    d::_keptlive_ok.insert(55);
  }
  try {
    EmuLink bad(55, [](const std::string&) {});
    FAIL();
  } catch (const BackgroundUnavailable& e) {
    EXPECT_THAT(e.what(), testing::StartsWith("ADB 连接 127.0.0.1:1 失败："));
    // The start failure is attached as the cause.
    bool cause = false;
    try {
      std::rethrow_if_nested(e);
    } catch (const common::ProcessStartError&) {
      cause = true;
    }
    EXPECT_TRUE(cause);
  }
}

TEST_F(ChannelTest, DefaultRectangleIsTheWindowsGameArea) {
  os_bridge::ScopedSimDesktop desk;
  common::Hwnd h = desk->add_window("MuMu", {100, 100, 800, 1000}, common::Rect{110, 140, 700, 900});
  {
    std::lock_guard<std::mutex> guard(d::_lock);
    d::_instances[h] = instance(std::nullopt, "ldplayer");
    d::_keptlive_ok.insert(h);
  }
  EmuLink ch(h, [](const std::string&) {});
  EXPECT_EQ(ch.rect(), os_bridge::game_rect(h));
  EXPECT_EQ(Probe::target_size(ch), std::make_pair(700, 900));
}

TEST_F(ChannelTest, TargetSizeKeepsTheLastUsableArea) {
  auto ch = open(instance(std::nullopt, "ldplayer"), std::nullopt);
  EXPECT_EQ(Probe::target_size(*ch), std::make_pair(540, 960));
  set_area(1001, common::Rect{0, 0, 200, 200});
  EXPECT_EQ(Probe::target_size(*ch), std::make_pair(200, 200));
  set_area(1001, common::Rect{0, 0, 199, 800});
  EXPECT_EQ(Probe::target_size(*ch), std::make_pair(200, 200));
  set_area(1001, std::nullopt);
  EXPECT_EQ(Probe::target_size(*ch), std::make_pair(200, 200));

  {
    std::lock_guard<std::mutex> guard(d::_lock);
    d::_instances[9] = instance(std::nullopt, "ldplayer");
    d::_keptlive_ok.insert(9);
  }
  EmuLink throwing(
      9, [](const std::string&) {},
      [](common::Hwnd) -> std::optional<common::Rect> { throw std::runtime_error("window gone"); });
  EXPECT_EQ(Probe::target_size(throwing), std::make_pair(540, 960));
  EXPECT_THROW(throwing.rect(), std::runtime_error);
}

TEST_F(ChannelTest, DeviceXyRoundsHalfEvenAndClamps) {
  device->screen_raw(cv::Mat(1920, 1080, CV_8UC3, cv::Scalar(1, 2, 3)));
  auto ch = open(instance(std::nullopt, "ldplayer"));
  EXPECT_EQ(Probe::device_xy(*ch, {1.0, 1.0}), cv::Point(1079, 1919));  // learns the size by one grab
  EXPECT_EQ(Probe::device_xy(*ch, {0.5, 0.5}), cv::Point(540, 960));
  EXPECT_EQ(Probe::device_xy(*ch, {-0.1, 0.2}), cv::Point(0, 384));
  device->screen_raw(cv::Mat(10, 1081, CV_8UC3, cv::Scalar(1, 2, 3)));
  ch->grab_raw();
  EXPECT_EQ(Probe::device_xy(*ch, {0.5, 0.25}), cv::Point(540, 2));  // 540.5 and 2.5 go to even
}

TEST_F(ChannelTest, DeviceXyWithoutAnyPictureCapturesOnceAndGivesNone) {
  auto ch = open(instance(std::nullopt, "ldplayer"));
  device->clear_logs();
  EXPECT_EQ(Probe::device_xy(*ch, {0.5, 0.5}), std::nullopt);
  auto calls = device->adb_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-s 127.0.0.1:16384 exec-out screencap"), 1);
}

TEST_F(ChannelTest, BeforeHookCapturesOnWindowsAndReusesFreshFramesOnMac) {
  testkit::ScopedFakeClock clock;
  device->screen_raw(cv::Mat(960, 540, CV_8UC3, cv::Scalar(9, 9, 9)));
  auto win = open(instance(std::nullopt, "ldplayer"));
  Probe::before(*win);
  EXPECT_EQ(win->last_input(), clock->monotonic());
  ASSERT_TRUE(win->before_input());
  EXPECT_EQ(win->before_input()->size(), cv::Size(540, 960));

  auto mac = open(instance(std::nullopt, "adb_mac"), common::Rect{0, 0, 540, 960}, 2002);
  ASSERT_TRUE(mac->grab());
  device->screen_raw(cv::Mat(960, 540, CV_8UC3, cv::Scalar(200, 200, 200)));
  clock->advance(8.0);
  Probe::before(*mac);  // the frame is 8.0 s old and newer than the previous input: reused
  EXPECT_EQ(mac->before_input()->at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
  clock->advance(1.0);
  Probe::before(*mac);  // the cached frame predates the last input: a new capture
  EXPECT_EQ(mac->before_input()->at<cv::Vec3b>(0, 0), cv::Vec3b(200, 200, 200));
  clock->advance(8.01);
  device->screen_raw(cv::Mat(960, 540, CV_8UC3, cv::Scalar(50, 50, 50)));
  Probe::before(*mac);  // 8.01 s old
  EXPECT_EQ(mac->before_input()->at<cv::Vec3b>(0, 0), cv::Vec3b(50, 50, 50));

  // A failing capture leaves no frame but still moves the input time.
  device->set_offline(true);
  clock->advance(1.0);
  Probe::before(*win);
  EXPECT_FALSE(win->before_input());
  EXPECT_EQ(win->last_input(), clock->monotonic());
}

TEST_F(ChannelTest, CloseDropsOnlyTheBufferAndMayRepeat) {
  auto ch = open(instance(std::nullopt, "ldplayer"));
  ch->close();
  ch->close();
  EXPECT_FALSE(Probe::has_capture_buffer(*ch));
  EXPECT_TRUE(d::_adb_connected.contains("127.0.0.1:16384"));
}

// ---- the device shell runner ----

TEST_F(ChannelTest, PlainShellCommandsUseThePersistentShell) {
  device->can("pm list users", "UserInfo{0:Owner:c13}\n");
  auto ch = open(instance(std::nullopt, "ldplayer"));
  device->clear_logs();
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "pm list users"}), "UserInfo{0:Owner:c13}\n");
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "pm list users"}), "UserInfo{0:Owner:c13}\n");
  // One session process, no one-shot run.
  EXPECT_THAT(device->adb_calls(), ElementsAre("-s 127.0.0.1:16384 shell"));
  // Three arguments never use the session.
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "pm", "list users"}), "UserInfo{0:Owner:c13}\n");
  EXPECT_EQ(device->adb_calls().back(), "-s 127.0.0.1:16384 shell pm list users");
}

TEST_F(ChannelTest, ShellSessionThatFailedARunIsReplacedForTheNext) {
  device->can("pm list users", "UserInfo{0:Owner:c13}\n");
  auto ch = open(instance(std::nullopt, "ldplayer"));
  const std::string adb = device->adb.string();
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "pm list users"}), "UserInfo{0:Owner:c13}\n");
  auto before = d::_get_adb_shell(adb, "127.0.0.1:16384");
  // A command that outlives its limit leaves the session with no answer: it is dropped.
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "sleep 5"}, 0.3, true), std::nullopt);
  EXPECT_NE(d::_get_adb_shell(adb, "127.0.0.1:16384"), before);
  // A command that only failed (an answer with a bad status) keeps it.
  device->can("am force-stop --user 0 com.a", "", 1, "err");
  auto kept = d::_get_adb_shell(adb, "127.0.0.1:16384");
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "am force-stop --user 0 com.a"}, 10.0, true), std::nullopt);
  EXPECT_EQ(d::_get_adb_shell(adb, "127.0.0.1:16384"), kept);
}

TEST_F(ChannelTest, FailingShellCommandRunsOnceMoreOneShotAndLogsCut) {
  const std::string long_err(200, 'e');
  device->can("am force-stop --user 0 com.a", "", 1, long_err);
  auto ch = open(instance(std::nullopt, "ldplayer"));
  device->clear_logs();
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "am force-stop --user 0 com.a"}), std::nullopt);
  EXPECT_THAT(device->device_log(), ElementsAre("am force-stop --user 0 com.a", "am force-stop --user 0 com.a"));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "ADB 命令失败：shell am force-stop --user 0 com.a，" + std::string(120, 'e'));
  logs.clear();
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "am force-stop --user 0 com.a"}, 10.0, true), std::nullopt);
  EXPECT_TRUE(logs.empty());
}

TEST_F(ChannelTest, OfflineDeviceIsReconnectedOnceAndTheCommandNotRetried) {
  auto ch = open(instance(std::nullopt, "ldplayer"));
  device->set_offline(true);
  device->clear_logs();
  EXPECT_EQ(Probe::shell(*ch).run({"shell", "input tap 1 2"}, 10.0, true), std::nullopt);
  auto calls = device->adb_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "connect 127.0.0.1:16384"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-s 127.0.0.1:16384 shell input tap 1 2"), 1);
  EXPECT_TRUE(logs.empty());
  // The connect ran to its end, so it counts, whatever adb printed.
  EXPECT_TRUE(d::_adb_connected.contains("127.0.0.1:16384"));
}

TEST_F(ChannelTest, BareAdbNameSkipsTheSessionAndStartErrorsAreLoggedWhole) {
  auto inst = std::make_shared<emu_link::EmulatorInstance>(tmp.path().string(), "", "no-such-adb-tool", std::nullopt, 0,
                                                           "s:1", "ldplayer");
  {
    std::lock_guard<std::mutex> guard(d::_lock);
    d::_instances[5] = inst;
    d::_keptlive_ok.insert(5);
  }
  d::_adb_connected.insert("s:1");
  EmuLink ch(
      5, [this](const std::string& l) { logs.push_back(l); }, [](common::Hwnd) { return std::nullopt; });
  EXPECT_EQ(Probe::shell(ch).run({"shell", "input keyevent 4"}), std::nullopt);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_THAT(logs[0], testing::StartsWith("ADB 命令失败：shell input keyevent 4，"));
  EXPECT_GT(logs[0].size(), std::string("ADB 命令失败：shell input keyevent 4，").size());
}

// Every device command's time limit. A command the device fails (status 1)
// is run once more by a one-shot adb, whose limit is recorded: the same limit
// the persistent shell was given.
TEST_F(ChannelTest, EveryDeviceCommandHasItsTimeLimit) {
  auto limits_of = [](const std::function<void()>& act) {
    d::set_tool_timeout_scale(1.0);  // starts a fresh record
    act();
    return d::requested_tool_timeouts();
  };
  using testing::DoubleEq;
  std::unique_ptr<EmuLink> ch;
  EXPECT_THAT(limits_of([&] { ch = open(instance(std::nullopt, "ldplayer")); }), ElementsAre(DoubleEq(15.0)));
  device->screen_raw(cv::Mat(200, 100, CV_8UC3, cv::Scalar(1, 2, 3)));
  EXPECT_THAT(limits_of([&] { ASSERT_TRUE(ch->grab_raw()); }), ElementsAre(DoubleEq(10.0)));

  struct Case {
    const char* what;
    std::vector<std::string> failing;  // device command lines that exit 1
    std::function<void()> act;
    std::vector<double> want;  // the screencap of the before-input hook comes first
  } cases[] = {
      {"tap",
       {"input tap 50 100"},
       [&] {
         EXPECT_FALSE(ch->click_fast({0.5, 0.5}, 0.0));
       },
       {10.0}},
      {"key", {"input keyevent 3"}, [&] { EXPECT_FALSE(ch->key("home")); }, {10.0, 10.0}},
      {"swipe",
       {"input swipe 20 100 80 100 550"},
       [&] {
         EXPECT_FALSE(ch->swipe({0.2, 0.5}, {0.8, 0.5}, 0.55));
       },
       {10.0, 10.55}},
      {"motionevent track",
       {"input motionevent UP 90 180"},
       [&] {
         EXPECT_FALSE(ch->swipe_path({{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}}, 1.2));
       },
       {10.0, 11.2}},
      // Nothing in the dumps: the last grep finds no line and exits 1.
      {"foreground", {}, [&] { EXPECT_EQ(ch->foreground_package(), std::nullopt); }, {10.0}},
      {"users", {"pm list users"}, [&] { EXPECT_THAT(Probe::users(*ch), ElementsAre(0)); }, {10.0}},
      {"launcher query", {DESK_CMD}, [&] { EXPECT_TRUE(ch->desktop_labels().empty()); }, {15.0}},
      {"package list",
       {"pm list users", DESK_CMD, "pm list packages -3 --user 0"},
       [&] { EXPECT_EQ(ch->list_apps(), std::nullopt); },
       {15.0, 10.0, 15.0}},
      {"monkey",
       {"monkey -p com.a -c android.intent.category.LAUNCHER 1"},
       [&] { EXPECT_FALSE(ch->launch_app("com.a")); },
       {10.0, 20.0}},
      {"clone resolve",
       {"am start-user 10", "cmd package resolve-activity --brief --user 10 -c android.intent.category.LAUNCHER com.a"},
       [&] { EXPECT_FALSE(ch->launch_app("com.a:u10")); },
       {10.0, 20.0, 15.0}},
      {"clone start",
       {"am start-user 10", "am start --user 10 -n com.a/.Main"},
       [&] {
         device->can("cmd package resolve-activity --brief --user 10 -c android.intent.category.LAUNCHER com.a",
                     "com.a/.Main\n");
         EXPECT_FALSE(ch->launch_app("com.a:u10"));
       },
       {10.0, 20.0, 20.0}},
      {"force-stop", {"am force-stop --user 10 com.a"}, [&] { EXPECT_FALSE(ch->stop_app("com.a:u10")); }, {15.0}},
  };
  for (const auto& c : cases) {
    for (const auto& line : c.failing) device->can(line, "", 1);
    std::vector<testing::Matcher<double>> want;
    for (double t : c.want) want.push_back(DoubleEq(t));
    EXPECT_THAT(limits_of(c.act), ElementsAreArray(want)) << c.what;
    for (const auto& line : c.failing) device->can(line, "", 0);
  }

  // A lost device is connected again within 15 s.
  device->can("input tap 50 100", "", 1, "error: device offline");
  EXPECT_THAT(limits_of([&] { ch->click_fast({0.5, 0.5}, 0.0); }), ElementsAre(DoubleEq(10.0), DoubleEq(15.0)));
  device->can("input tap 50 100", "", 0);

  // The PNG form after an unreadable raw frame.
  device->can("screencap", "not a frame at all");
  device->screen_png(cv::Mat(200, 100, CV_8UC3, cv::Scalar(1, 2, 3)));
  EXPECT_THAT(limits_of([&] { ASSERT_TRUE(ch->grab_raw()); }), ElementsAre(DoubleEq(10.0), DoubleEq(10.0)));
  // macOS: a quiet 6 s try, an 8 s one, then the PNG form in 8 s.
  auto mac = open(instance(std::nullopt, "adb_mac"), common::Rect{0, 0, 540, 960}, 1002);
  EXPECT_THAT(limits_of([&] { ASSERT_TRUE(mac->grab_raw()); }),
              ElementsAre(DoubleEq(6.0), DoubleEq(8.0), DoubleEq(8.0)));

  // MuMu's manager is asked for the app names within 15 s, before the device.
  emu_test::FakeMuMu mumu(tmp.path() / "MuMu");
  auto mumu_ch = open(instance(std::nullopt, "mumu", 0, mumu.manager.string()), common::Rect{0, 0, 540, 960}, 1003);
  device->can("pm list users", "", 1);
  device->can(DESK_CMD, "", 1);
  device->can("pm list packages -3 --user 0", "", 1);
  EXPECT_THAT(limits_of([&] { EXPECT_EQ(mumu_ch->list_apps(), std::nullopt); }),
              ElementsAre(DoubleEq(15.0), DoubleEq(15.0), DoubleEq(10.0), DoubleEq(15.0)));
}

}  // namespace
