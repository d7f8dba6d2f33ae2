// The program as the user runs it: the real main window built by the real
// construction path, clicked through offscreen, hosting simulated emulator
// windows through the real background channel and the real OCR.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>

#if !defined(_WIN32)
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "autopilot/attack_signs.h"
#include "familiar_reforge/ocr.h"
#include "hosting/hosting_tables.h"
#include "os_bridge/win32_binding.h"
#include "program_rig.h"
#include "runtime/error_log.h"
#include "runtime/run_log.h"
#include "runtime/single_instance.h"
#include "testing/temp_dir.h"
#include "ui_kit/status_strip.h"

namespace programtest {
namespace {

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

// Two windows chosen, hosting started from its button: each window gets its
// engine, the scheduler starts each account's scan, and the table shows
// each account's state; pause, resume and stop work from their buttons.
TEST_F(Program, TwoChosenWindowsAreHostedAndTheRunButtonsWork) {
  ProgramRig rig(2);
  const int code = rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->isVisible());
    ASSERT_TRUE(r.choose_windows({0, 1}));
    r.pump(400);
    ASSERT_EQ(r.table_rows().size(), 2u) << "the table shows the chosen windows' accounts at its next pass";
    // What the state cells say before hosting ran anything.
    std::set<std::string> started_state;
    for (const auto& [title, lines] : r.table_rows())
      if (lines.size() == 6) started_state.insert(lines[4]);
    ASSERT_FALSE(started_state.empty());
    EXPECT_FALSE(h->btn_stop()->isEnabled());
    EXPECT_FALSE(h->btn_pause()->isEnabled());

    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().size() == 2; }, 600'000)) << r.trail();
    // Kicked 500 ms and 3000 ms after the start: both scan their account.
    ASSERT_TRUE(r.pump_until(
        [&] {
          int running = 0;
          for (const auto& e : r.engines()) running += e->host_session() != nullptr || e->host_state_seen() != "idle";
          return running == 2;
        },
        10'000))
        << r.trail();
    EXPECT_EQ(h->btn_master()->text(), "托管中");
    EXPECT_FALSE(h->btn_master()->isEnabled());
    EXPECT_TRUE(h->btn_stop()->isEnabled());
    EXPECT_TRUE(h->btn_pause()->isEnabled());
    // A few simulated minutes of hosting.
    r.pump_until([] { return false; }, 180'000, 60);
    const auto rows = r.table_rows();
    ASSERT_EQ(rows.size(), 2u);
    std::set<std::string> titles;
    for (const auto& [title, lines] : rows) {
      std::string all;
      for (const auto& l : lines) all += l + "|";
      titles.insert(title.substr(0, title.find(" · ")));
      // The state cell of a hosted account: running a chore, or what the
      // last one ended with in its own words, which depend on how far the
      // day got in the time given (a chore's failure need not say 失败).
      ASSERT_EQ(lines.size(), 6u) << all;
      EXPECT_TRUE(all.find("● 正在执行") != std::string::npos || !started_state.count(lines[4]))
          << "a state per account: " << all;
    }
    for (const auto& e : r.engines()) EXPECT_NE(e->host_state_seen(), "idle") << r.trail();
    EXPECT_EQ(titles, (std::set<std::string>{"MuMu模拟器12-1", "MuMu模拟器12-2"}));
    ASSERT_NE(h->status_strip()->box("state"), nullptr);
    EXPECT_NE(h->status_strip()->box("state")->value_text(), "—") << "the strip follows the hosting state";
    EXPECT_TRUE(r.world().desktop().execution_state() != 0) << "hosting keeps the computer awake";
    // For a person to look at: the page while two windows are hosted.
    h->grab().save(QString::fromStdString(testkit::picture_file("vexo_program_hosting.png")));

    ProgramRig::click(h->btn_pause());
    r.pump(400);
    EXPECT_EQ(h->btn_pause()->text(), "继续");
    for (const auto& e : r.engines()) EXPECT_TRUE(e->paused());
    ProgramRig::click(h->btn_pause());
    r.pump(400);
    EXPECT_EQ(h->btn_pause()->text(), "暂停");
    for (const auto& e : r.engines()) EXPECT_FALSE(e->paused());

    ProgramRig::click(h->btn_stop());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
    ASSERT_TRUE(r.pump_until([&] { return h->btn_master()->isEnabled(); }, 5'000));
    EXPECT_EQ(h->btn_master()->text(), "开始托管");
    EXPECT_FALSE(h->btn_stop()->isEnabled());
    r.pump(400);
    EXPECT_EQ(r.world().desktop().execution_state(), 0x80000003u)
        << "stopping hosting leaves the computer awake until the program closes";
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(rig.world().desktop().execution_state(), 0x80000000u) << "the close releases it";
}

// Every simulated MuMu window but the last has MuMu's native capture
// library, as a player's has: the line of the backup capture, written once
// for each channel, is the last window's alone; the first window's captures
// came through its library.
TEST_F(Program, OnlyTheWindowWithoutTheCaptureLibraryLogsTheBackupCapture) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    ProgramRig::click(h->btn_master());
    const std::string backup = "后台高速截图不可用，已切换备用截图模式";
    ASSERT_TRUE(r.pump_until([&] { return r.logged(backup); }, 600'000)) << r.trail();
    // A few simulated minutes: both windows scan their account.
    r.pump_until([] { return false; }, 180'000, 60);
    const auto& windows = r.world().windows();
    EXPECT_TRUE(devsim::SimWorld::has_capture_library(0, 2));
    EXPECT_FALSE(devsim::SimWorld::has_capture_library(1, 2));
    EXPECT_GT(windows[0].device->screencaps(), 0);
    std::size_t lines = 0;
    for (const auto& l : r.hosting_lines()) {
      if (l.find(backup) == std::string::npos) continue;
      ++lines;
      EXPECT_NE(l.find(windows[1].title), std::string::npos) << l;
      EXPECT_EQ(l.find(windows[0].title), std::string::npos) << l;
    }
    EXPECT_GE(lines, 1u);
    ProgramRig::click(h->btn_stop());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
  });
}

// Every hosting action is a session of its own, on a background channel of
// its own (an idle account's alliance help, every two minutes, too): the
// window without the capture library tells the backup capture once for each
// of its sessions, however many captures the session makes, and the other
// window never.
TEST_F(Program, TheBackupCaptureIsToldOnceForEachSessionOfItsWindow) {
  ProgramRig rig(2);
  std::map<long long, int> sessions;
  rig.change_services([&](frontdesk::hosting::HostingServices& s) {
    s.make_session = [&, make = s.make_session](frontdesk::hosting::SessionStart start) {
      ++sessions[start.hwnd];
      return make(std::move(start));
    };
  });
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    ProgramRig::click(h->btn_master());
    const auto& windows = r.world().windows();
    const long long plain = static_cast<long long>(windows[1].hwnd);
    // Counted between two of the window's sessions.
    const auto between = [&] {
      for (const auto& e : r.controller()._live_engines())
        if (auto running = e->host_session(); running && running->hwnd() == plain) return false;
      return true;
    };
    // The sessions run in real time while the clock is pumped: a slower
    // machine (Wine) gets there later on the fake clock.
    ASSERT_TRUE(r.pump_until([&] { return sessions[plain] >= 6 && between(); }, 3'600'000, 300))
        << sessions[plain] << "\n"
        << r.trail();
    const std::string backup = "后台高速截图不可用，已切换备用截图模式";
    int told = 0;
    for (const auto& l : r.hosting_lines()) {
      if (l.find(backup) == std::string::npos) continue;
      EXPECT_EQ(l.find(windows[0].title), std::string::npos) << l;
      told += l.find(windows[1].title) != std::string::npos;
    }
    EXPECT_GT(sessions[static_cast<long long>(windows[0].hwnd)], 0);
    EXPECT_EQ(told, sessions[plain]) << r.trail();
    ProgramRig::click(h->btn_stop());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().empty(); }, 600'000)) << r.trail();
  });
}

// The saved windows come back when the automation window opens.
TEST_F(Program, SavedWindowsAreHostedAgainWhenTheWindowOpens) {
  ProgramRig rig(2, {{"hosting_windows", nlohmann::ordered_json::array({"MuMu模拟器12-2"})}});
  rig.run([](ProgramRig& r) {
    ASSERT_NE(r.open_hosting(), nullptr);
    r.pump(400);
    const auto rows = r.table_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().first.rfind("MuMu模拟器12-2", 0), 0u) << rows.front().first;
  });
}

// Both windows chosen, hosting switched on and the guard watching; null,
// with the failure said, when a step does not come.
HostingWindow* host_both_with_guard(ProgramRig& r) {
  HostingWindow* h = r.open_hosting();
  if (!h) {
    ADD_FAILURE() << "the automation window did not open";
    return nullptr;
  }
  if (!r.choose_windows({0, 1})) {
    ADD_FAILURE() << "the two windows could not be chosen";
    return nullptr;
  }
  ProgramRig::click(h->btn_master());
  if (!r.pump_until([&] { return r.engines().size() == 2; }, 600'000) ||
      !r.pump_until([&] { return r.engines().back()->guard_running(); }, 600'000)) {
    ADD_FAILURE() << "hosting or its guard did not start\n" << r.trail();
    return nullptr;
  }
  return h;
}

// An attack drawn on one device: the guard's own capture sees it and the
// shield flow starts on that window.
TEST_F(Program, AnAttackOnOneWindowIsSeenByTheGuardAndTheShieldFlowRuns) {
  ProgramRig rig(2, {{"auto_shield", {{"enabled", true}, {"interval", 2}}}});
  rig.run([](ProgramRig& r) {
    HostingWindow* h = host_both_with_guard(r);
    ASSERT_NE(h, nullptr);
    r.world().draw_attack(1);
    ASSERT_TRUE(r.pump_until([&] { return r.logged("发现屏幕周边红光警报"); }, 600'000)) << r.trail();
    EXPECT_TRUE(r.pump_until([&] { return r.logged("自动开罩 · 检查来袭"); }, 600'000)) << r.trail();
    const std::string line = [&] {
      for (const auto& l : r.hosting_lines())
        if (l.find("红光警报") != std::string::npos) return l;
      return std::string();
    }();
    EXPECT_NE(line.find("MuMu模拟器12-2"), std::string::npos) << line;
    EXPECT_FALSE(r.logged("后台截图通道未接入")) << r.trail();
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// An attack the game keeps showing on one window: the guard sees it, the
// shield flow confirms the badge, reads the attack and uses the free charge,
// and the game shows the shield; nothing is bought.
TEST_F(Program, AnAttackRaisesTheShieldOfItsWindowWithTheFreeCharge) {
  ProgramRig rig(2, {{"auto_shield", {{"enabled", true}, {"interval", 2}}}});
  rig.run([](ProgramRig& r) {
    HostingWindow* h = host_both_with_guard(r);
    ASSERT_NE(h, nullptr);
    const testkit::AttackScreens& attack = *r.world().windows()[1].attack;
    r.world().glow_attack(1, true);
    ASSERT_TRUE(r.pump_until([&] { return attack.shields_raised() == 1; }, 600'000, 240)) << r.trail();
    EXPECT_TRUE(r.pump_until([&] { return r.logged("自动开罩：已开启充能型防护罩"); }, 600'000)) << r.trail();
    EXPECT_FALSE(attack.attacked());
    EXPECT_EQ(attack.diamonds_spent(), 0);
    EXPECT_EQ(r.world().windows()[0].attack->shields_raised(), 0) << "only the attacked window";
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// A shield run that misses the badge (a popup over it) says so, and the
// guard tries again within seconds while the glow stays, not after the two
// minutes that may outlast the attack. Only the test moves the clock, 10 ms
// a tick, so the sessions' own waits do not carry it past the bound.
TEST_F(Program, AShieldRunThatMissedTheBadgeIsTriedAgainWhileTheGlowStays) {
  ProgramRig rig(2, {{"auto_shield", {{"enabled", true}, {"interval", 2}}}});
  rig.clock().set_waits_move_time(false);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = host_both_with_guard(r);
    ASSERT_NE(h, nullptr);
    auto crawl_until = [&](const std::function<bool()>& ready) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
      while (!ready() && std::chrono::steady_clock::now() < limit) {
        r.clock().advance(0.01);
        r.scheduler().advance(10);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return ready();
    };
    testkit::AttackScreens& attack = *r.world().windows()[1].attack;
    attack.hide_badge(true);
    r.world().glow_attack(1, true);
    ASSERT_TRUE(crawl_until([&] { return r.logged("自动开罩：屏幕红光在闪但没确认到来袭徽标"); })) << r.trail();
    EXPECT_EQ(attack.shields_raised(), 0);
    const double missed = r.clock().monotonic();
    attack.hide_badge(false);
    constexpr double WITHIN_S = 100;
    crawl_until([&] { return attack.shields_raised() == 1 || r.clock().monotonic() > missed + WITHIN_S; });
    EXPECT_EQ(attack.shields_raised(), 1) << "not answered within " << WITHIN_S << " s of the missed look\n"
                                          << r.trail();
    EXPECT_EQ(attack.diamonds_spent(), 0);
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// The program's own assets folder without the badge pictures: hosting with
// protection on starts, and its box switches, as with them; nothing names
// the pictures, in the hosting log or in the run bar.
TEST_F(Program, WithTheBadgePicturesMissingHostingAndItsProtectionSayNothingOfThem) {
  ProgramRig rig(2, {{"auto_shield", {{"enabled", true}, {"interval", 2}}}});
  autopilot::detail::set_shield_assets_dir(std::nullopt);
  rig.run([](ProgramRig& r) {
    for (const char* name : {autopilot::TOWER_ICON, autopilot::TOWER_GLYPH, autopilot::RALLY_FLAG})
      ASSERT_FALSE(std::filesystem::exists(autopilot::detail::shield_assets_dir() / name)) << name;
    HostingWindow* h = host_both_with_guard(r);
    ASSERT_NE(h, nullptr);
    r.pump(4000);
    auto* box = h->shield_box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    r.pump(100);
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    r.pump(400);
    EXPECT_TRUE(box->isChecked());
    for (const auto& l : r.hosting_lines()) {
      EXPECT_EQ(l.find("缺少识别图片"), std::string::npos) << l;
      EXPECT_EQ(l.find(autopilot::TOWER_ICON), std::string::npos) << l;
    }
    auto* summary = h->shield_slot()->findChild<QLabel*>("aegis_summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text().toStdString(), "攻城开罩+撞矿召回 · 备用2h");
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// Closing the automation window stops hosting; opening it again shows the
// live page; quitting the program joins every thread within a time limit.
TEST_F(Program, ClosingTheWindowStopsHostingReopeningShowsItAndQuittingJoinsEverything) {
  ProgramRig rig(2);
  const int code = rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().size() == 2; }, 600'000)) << r.trail();
    ASSERT_TRUE(r.pump_until([&] { return r.engines().front()->host_enabled_seen(); }, 600'000)) << r.trail();

    h->close();
    EXPECT_FALSE(h->isVisible());
    EXPECT_TRUE(h->page_hidden());
    EXPECT_TRUE(r.engines().empty()) << "closing hands the engines over to be closed";
    EXPECT_FALSE(r.controller().host_enabled_seen());

    HostingWindow* again = r.open_hosting();
    ASSERT_EQ(again, h) << "the same window comes back";
    EXPECT_TRUE(again->isVisible());
    EXPECT_FALSE(again->page_hidden());
    r.pump(800);
    EXPECT_EQ(r.table_rows().size(), 2u);
    EXPECT_EQ(again->btn_master()->text(), "开始托管") << "the loop runs again: the buttons follow the state";

    // Hosting again once the closed engines' sessions have ended (a start
    // before is refused with a warning), then quit while it runs.
    ASSERT_TRUE(r.pump_until([&] { return r.controller().services.closing->size() == 0; }, 6'000'000, 300))
        << r.trail();
    ProgramRig::click(again->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().size() == 2; }, 600'000)) << r.trail();
    ASSERT_TRUE(r.pump_until([&] { return r.engines().front()->host_session() != nullptr; }, 600'000)) << r.trail();
  });
  EXPECT_EQ(code, 0);
  EXPECT_LT(rig.quit_took(), 20.0) << "quitting stops and joins every thread of the program";
}

// A settings file whose preset has every switch off and whose account
// skips every built-in task: after the account's first scan the one task
// the test ticks comes next.
nlohmann::ordered_json only_ticked_tasks() {
  nlohmann::ordered_json switches = nlohmann::ordered_json::object();
  for (const auto& row : frontdesk::hosting::SWITCHES) switches[std::string(row.key)] = false;
  nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
  for (const auto& row : frontdesk::hosting::BUILTIN_TASKS) skipped.push_back(std::string(row.key));
  return {
      {"hosting_presets", nlohmann::ordered_json::array({{{"id", "t"}, {"name", "只测采矿"}, {"switches", switches}}})},
      {"hosting_active_preset", "t"},
      {"hosting_task_exceptions", {{"12345678", skipped}}}};
}

// 采矿 switched on with its engine left out of the program's services: its
// start fails with that error, which the engine's loop writes to the error
// log; the hosting log has no line of its own for it, no state is left
// "running" without a session, and the window's hosting stays on.
TEST_F(Program, AModeWithoutItsEngineFailsItsStartIntoTheErrorLogAndHostingStaysOn) {
  ScopedErrorLog errors;
  ProgramRig rig(1, only_ticked_tasks());
  // The gathering worker another library installs is left out here, so the
  // path of a mode without its engine stays tested whichever are built.
  rig.change_services([](frontdesk::hosting::HostingServices& s) { s.make_miner = nullptr; });
  rig.run([&errors](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    QCheckBox* box = h->switch_box("mining");
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    r.pump(100);
    ASSERT_TRUE(box->isChecked());
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return r.engines().size() == 1; }, 600'000)) << r.trail();
    auto engine = r.engines().front();
    auto error_log_says = [&errors] { return errors.text().find("采矿模块不可用") != std::string::npos; };
    // The account's first scan (real OCR) comes first, then the mode.
    ASSERT_TRUE(r.pump_until(error_log_says, 6'000'000, 240)) << r.trail();
    bool planned = false;
    for (const auto& l : r.hosting_lines()) {
      EXPECT_EQ(l.find("无法启动"), std::string::npos) << l;
      if (!planned && l.find("本轮待办：") != std::string::npos) {
        planned = true;
        EXPECT_TRUE(l.ends_with("本轮待办：采矿")) << "no other task runs first: " << l;
      }
    }
    EXPECT_TRUE(planned) << r.trail();
    EXPECT_EQ(engine->host_session(), nullptr);
    EXPECT_NE(engine->host_state_seen(), "running");
    EXPECT_TRUE(engine->host_enabled_seen()) << "hosting of that window goes on";
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
}

// The platform's hooks and keep-awake request are released after the event
// loop: once by the close handler and once more when the loop has ended. A
// main window that fails to build ends the program with the error on record
// and no loop, so nothing is released.
TEST(ProgramEntry, TheReleaseFollowsTheLoopAndAFailedBuildReleasesNothing) {
  struct Case {
    const char* what;
    bool fail_build;
    int code;
    std::size_t releases;
  };
  const Case cases[] = {{"closed by the user", false, 0, 2}, {"the window fails to build", true, 1, 0}};
  for (const Case& c : cases) {
    testkit::TempDir logs;
    frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(logs.path() / "error.log"));
    ProgramRig rig(1);
    if (c.fail_build)
      rig.before_build([](frontdesk::shell::MainWindowOptions&) { throw std::runtime_error("主窗口无法创建"); });
    bool looped = false;
    const int code = rig.run([&](ProgramRig&) { looped = true; });
    frontdesk::install_error_log(nullptr);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(looped, !c.fail_build) << c.what;
    const auto calls = rig.world().desktop().execution_state_calls();
    EXPECT_EQ(static_cast<std::size_t>(std::count(calls.begin(), calls.end(), os_bridge::wt::es_continuous)),
              c.releases)
        << c.what;
    const std::string recorded = testkit::read_file(logs.path() / "error.log");
    EXPECT_EQ(recorded.find("主窗口无法创建") != std::string::npos, c.fail_build) << c.what << ": " << recorded;
  }
}

// A second start for the same user while the program runs: the running copy
// answers it, which ends that start, and comes to the front.
TEST(ProgramEntry, ASecondStartIsAnsweredAndBringsTheRunningCopyToTheFront) {
  ProgramRig rig(1);
  const int code = rig.run([](ProgramRig& r) {
    r.main().showMinimized();
    r.pump(100);
    ASSERT_TRUE(r.main().isMinimized());
    // The key of a run on a folder of its own, as the program takes it.
    const std::string key = frontdesk::instance_key() + "-" + frontdesk::instance_suffix(r.root() / "program");
    std::atomic<int> claimed{-1};
    std::thread second([&] {
      frontdesk::SingleInstance again(key);
      claimed = again.claim({}) ? 1 : 0;
    });
    // The running copy answers on its window thread.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (claimed == -1 && std::chrono::steady_clock::now() < limit)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    EXPECT_EQ(claimed, 0) << "the second start would run beside the first";
    ASSERT_TRUE(r.pump_until([&] { return !r.main().isMinimized(); }, 5'000, 30));
    EXPECT_TRUE(r.main().isVisible());
  });
  EXPECT_EQ(code, 0);
}

#if !defined(_WIN32)
// A copy already running for the program's folder (here a bare socket that
// answers the raise request the way the running copy does): the second start
// hands it the request and ends at once, with no window and no line of its
// own in the run log.
TEST(ProgramEntry, ASecondStartHandsOverToTheRunningCopyAndEndsWithoutALine) {
  // Qt's own note of a missing runtime folder would reach the run log.
  testkit::TempDir runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  testkit::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  ProgramRig rig(1);
  const std::string key = frontdesk::instance_key() + "-" + frontdesk::instance_suffix(rig.root() / "program");
  const std::string socket_path = QDir::cleanPath(QDir::tempPath()).toStdString() + "/" + key;
  ::unlink(socket_path.c_str());
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  std::string request;
  std::thread first([&] {
    pollfd wait{server, POLLIN, 0};
    if (::poll(&wait, 1, 10'000) <= 0) return;
    const int peer = ::accept(server, nullptr, nullptr);
    if (peer < 0) return;
    char buffer[64];
    while (request.find('\n') == std::string::npos) {
      pollfd more{peer, POLLIN, 0};
      if (::poll(&more, 1, 5'000) <= 0) break;
      const ssize_t got = ::read(peer, buffer, sizeof(buffer));
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    if (::write(peer, frontdesk::RAISE_ANSWER.data(), frontdesk::RAISE_ANSWER.size()) < 0) request += "(no answer)";
    ::close(peer);
  });
  // Every run-log file with its size.
  auto run_log_files = [] {
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(frontdesk::run_log().dir(), ec))
      if (e.path().filename().string().starts_with("run_")) files[e.path().filename().string()] = e.file_size(ec);
    return files;
  };
  // Three days on: a line would open a file of its own for that day.
  rig.clock().advance(3 * 24 * 3600.0);
  const auto before = run_log_files();
  const std::optional<std::string> day_before = frontdesk::run_log().open_day();
  bool looped = false;
  const int code = rig.run([&](ProgramRig&) { looped = true; });
  first.join();
  ::close(server);
  ::unlink(socket_path.c_str());
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(looped);
  EXPECT_EQ(request, frontdesk::RAISE_REQUEST);
  EXPECT_EQ(frontdesk::run_log().open_day(), day_before);
  EXPECT_EQ(run_log_files(), before) << testkit::read_file(
      frontdesk::run_log().dir() / ("run_" + frontdesk::run_log().open_day().value_or("") + ".log"));
}
#endif

}  // namespace
}  // namespace programtest
