// The standalone runs of the main window (beast rallies, mining) as their
// pages start them: a beast rally keeps the computer awake, and while mining
// runs neither the beast rallies nor the hotkey tools start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "hosting/hosting_controller.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "hosting_page/hosting_window.h"
#include "os_bridge/sim_desktop.h"
#include "program/open_hosting.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "shell/mining_control.h"
#include "testing/desk_window.h"
#include "testing/modal_boxes.h"
#include "testing/scripted_channel.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "tests/tools/tool_fixture.h"
#include "titan_runner/sim_screen.h"
#include "tools/target_cards.h"
#include "testing/wait.h"

namespace frontdesk::shell {
namespace {

using Json = nlohmann::json;

constexpr os_bridge::wt::DWORD KEEP_AWAKE = 0x80000003u;
constexpr long long HWND = 4646;

// A window that never gives a picture: its workers keep failing until stopped.
std::shared_ptr<testkit::ScriptedChannel> blind(long long hwnd) {
  auto ch = std::make_shared<testkit::ScriptedChannel>(hwnd);
  ch->set_frame_source([] { return std::optional<common::Frame>(); });
  return ch;
}

// A run that is still stopping.
class Stopping final : public ActiveWork {
 public:
  bool active() const override { return true; }
  void stop() override {}
};

// A beast rally whose flag is already down while its thread still ends.
class Ending final : public ActiveWork {
 public:
  bool active() const override { return false; }
  bool thread_alive() const override { return true; }
  void stop() override {}
};

// Hosting as the main window sees it while one of its engines still runs.
class HostingOn final : public ToolWindowControl {
 public:
  bool exists() const override { return true; }
  std::size_t live_engines() const override { return 1; }
  void on_close() override {}
};

// The timers wait for the test: hosting's own keep-awake never runs.
struct Main : testkit::DeskWindow {
  os_bridge::ScopedSimDesktop desk;
  fdtest::FakeKeyboard keyboard;
  tools::HotkeyTargets* targets = nullptr;
  std::vector<std::string> warned;
  std::vector<std::string> hosting_warned;

  Main() {
    MainWindowOptions o = options();
    o.screen_size = testkit::full_hd_screen;
    o.hosting_services = [this](hosting::HostingServices& s) {
      s.warn = [this](const std::string& text, bool) { hosting_warned.push_back(text); };
    };
    // The emulator in front, so that its keys reach the hotkey tools.
    desk->set_foreground(desk->add_window("MuMu模拟器12", {300, 100, 290, 530}));
    auto link = tools::prepare_hotkey_actions(o, keyboard);
    build(std::move(o));
    targets = &tools::attach_hotkey_targets(*window, link);
    window->on_main_shown();  // as the reveal does: the keys are bound 80 ms later
    auto& beast = BeastControl::of(*window);
    beast.windows_fn = [] {
      return std::vector<std::pair<titan_board::WindowRecord, bool>>{{{HWND, "MuMu-1", 540, 960}, true}};
    };
    beast.exists_fn = [](long long h) { return h == HWND; };
    beast.ocr_ready_fn = [] { return true; };
    beast.probe_fn = [](long long) {};
    beast.link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
    beast.warn_fn = [this](QWidget*, const std::string& t) { warned.push_back(t); };
    beast.toast_fn = [](QWidget*, const std::string&, const std::string&) {};
    auto& mining = MiningControl::of(*window);
    mining.windows_fn = [] {
      return std::vector<std::pair<mining::WindowRecord, bool>>{{{"MuMu-1", 540, 960, HWND}, true}};
    };
    mining.exists_fn = [](long long h) { return h == HWND; };
    mining.channel_fn = [](long long h) {
      return std::make_shared<humanize::HumanChannel>(blind(h), [](double) { return true; });
    };
    mining.warn_fn = [this](QWidget*, const std::string& t) { warned.push_back(t); };
  }
  ~Main() {
    window->stop_all_tasks_for_shutdown();
    window.reset();  // before the desktop and keyboard it was built on
  }

  bool pump(const std::function<bool()>& done, bool timers = false) {
    return testkit::wait_until(done, testkit::WAIT_BOUND, [&] {
      if (timers) sched.advance(50);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      window->jobs().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
  // `n` turns of the window's loop and its timers, without waiting on anything.
  void turn(int n) {
    for (int i = 0; i < n; ++i) {
      sched.advance(50);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      window->jobs().drain();
    }
  }
  int keeps() {
    const auto calls = desk->execution_state_calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), KEEP_AWAKE));
  }
  titan_board::TitanMusterPanel* beast_page() {
    auto* w = hosting::open_hosting_window(*window, "自动巨兽");
    return w ? dynamic_cast<titan_board::TitanMusterPanel*>(w->beast_page()) : nullptr;
  }
  ore_board::MiningPanel* mining_page() {
    auto* w = hosting::open_hosting_window(*window, "挖矿模式");
    return w ? dynamic_cast<ore_board::MiningPanel*>(w->mining_page()) : nullptr;
  }
};

TEST(StandaloneRuns, ABeastRallyStartKeepsTheComputerAwake) {
  Main m;
  auto* page = m.beast_page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(m.keeps(), 0);
  page->btn_start->click();
  ASSERT_TRUE(m.pump([&] { return BeastControl::of(*m.window).beast_active(); }));
  EXPECT_EQ(m.keeps(), 1);
  page->btn_stop->click();
}

// Only the beast start asks the computer to stay awake.
TEST(StandaloneRuns, AMiningRunStartLeavesTheComputersSleepAlone) {
  Main m;
  auto* page = m.mining_page();
  ASSERT_NE(page, nullptr);
  page->refresh();
  page->choose({"MuMu-1 · 4646"});
  EXPECT_EQ(m.keeps(), 0);
  page->start_btn->click();
  ASSERT_TRUE(MiningControl::of(*m.window).mining_active()) << (m.warned.empty() ? "" : m.warned.back());
  EXPECT_EQ(m.keeps(), 0);
  page->stop_btn->click();
}

// Mining that runs, or is still stopping, refuses both other starts and
// starts nothing of its own.
TEST(StandaloneRuns, NeitherTheBeastRalliesNorTheHotkeyToolsStartWhileMiningRuns) {
  for (const bool stopping : {false, true}) {
    SCOPED_TRACE(stopping ? "still stopping" : "running");
    Main m;
    if (stopping)
      m.window->work.mining_worker = std::make_shared<Stopping>();
    else
      m.window->work.mining_active = true;
    auto* page = m.beast_page();
    ASSERT_NE(page, nullptr);
    page->btn_start->click();
    m.pump([&] { return !m.warned.empty(); });
    EXPECT_EQ(m.warned, std::vector<std::string>{"请先停止自动采矿"});
    EXPECT_FALSE(BeastControl::of(*m.window).beast_active());
    EXPECT_TRUE(BeastControl::of(*m.window).titan_runners().empty());
    EXPECT_EQ(m.keeps(), 0);

    tools::TargetRecord r;
    r["name"] = "识图";
    r["type"] = "image";
    r["hotkey"] = "f10";
    r["enabled"] = true;
    m.targets->add_target(r);
    EXPECT_TRUE(std::filesystem::exists(m.dir / "auto_targets.json")) << "kept in the window's own data folder";
    m.targets->_refresh_wins(false);
    testkit::ModalBoxes told;
    m.keyboard.press("f10");
    m.pump([&] { return told.waiting() > 0; }, true);
    EXPECT_EQ(told.take_texts(), std::vector<std::string>{"请先停止自动采矿"});
    EXPECT_FALSE(m.targets->active_target());
  }
}

// A hotkey tool that runs when the beast rallies start is stopped, its name
// logged, and the start goes on: the rallies run and the status bar is theirs.
TEST(StandaloneRuns, ABeastStartStopsTheRunningHotkeyToolAndGoesOn) {
  Main m;
  titan_runner::ScopedDesktopCapture capture{std::make_shared<titan_runner::SimScreen>(*m.desk)};
  const std::string button = (m.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  m.targets->add_target({{"name", "领取"},
                         {"type", "image"},
                         {"image_path", button},
                         {"macro", "click"},
                         {"enabled", true},
                         {"hotkey", "f10"}});
  m.targets->_refresh_wins(false);
  auto* page = m.beast_page();
  ASSERT_NE(page, nullptr);
  m.keyboard.press("f10");
  // The start comes as soon as the watch runs, before the window's copy of
  // the tools' flags has caught up.
  ASSERT_TRUE(m.pump([&] { return m.targets->is_monitoring(); }, true)) << "f10 started no watch";
  page->btn_start->click();
  ASSERT_TRUE(m.pump([&] { return BeastControl::of(*m.window).beast_active(); }))
      << (m.warned.empty() ? "" : m.warned.back());
  EXPECT_TRUE(m.warned.empty()) << m.warned.front();
  EXPECT_FALSE(m.targets->active_target());
  EXPECT_FALSE(m.targets->is_monitoring());
  const auto logged = [&](const std::string& part) {
    for (const auto& l : m.window->log_lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("已停止: \"领取\""));
  EXPECT_TRUE(logged("自动巨兽开始: 1 个窗口 / 1 个号 (后台模式)"));
  EXPECT_TRUE(m.window->status_label()->text().contains("运行中 · 自动巨兽 · 1窗口"))
      << m.window->status_label()->text().toStdString();
  ASSERT_EQ(BeastControl::of(*m.window).titan_runners().size(), 1u);
  page->btn_stop->click();
  m.targets->join_finished();  // before the capture goes
}

// The other starts pressed while a beast start's checks run off the window's
// thread are answered once the checks have, as behind a window busy with
// them: the rallies start, and then each start meets them. Mining, hosting
// and the account scan refuse with their own words; a hotkey tool starts
// beside them.
TEST(StandaloneRuns, OtherStartsPressedWhileTheBeastChecksRunMeetTheRallies) {
  enum class Press { mining, hosting, refresh, scan, hotkey };
  const struct {
    const char* what;
    Press press;
    std::vector<std::string> warned, hosting_warned;
    const char* scan_status;
  } cases[] = {
      {"the mining start", Press::mining, {"请先停止正在运行的自动功能或托管模式，再开始挖矿。"}, {}, ""},
      {"the hosting start", Press::hosting, {}, {"请先等待独立巨兽完全停止，再启动托管"}, ""},
      {"the hosting status refresh", Press::refresh, {}, {"请等待独立巨兽停止后再启动托管"}, ""},
      {"the account scan", Press::scan, {}, {}, "请先停止正在运行的自动功能，再扫描子账号"},
      {"a hotkey tool", Press::hotkey, {}, {}, ""},
  };
  for (const auto& c : cases)
    [&] {
      SCOPED_TRACE(c.what);
      Main m;
      titan_runner::ScopedDesktopCapture capture{std::make_shared<titan_runner::SimScreen>(*m.desk)};
      const std::string button = (m.dir / "button.png").string();
      cv::imwrite(button, fdtest::button_picture());
      m.targets->add_target({{"name", "领取"},
                             {"type", "image"},
                             {"image_path", button},
                             {"macro", "click"},
                             {"enabled", true},
                             {"hotkey", "f10"}});
      m.targets->_refresh_wins(false);
      auto* mining = m.mining_page();
      ASSERT_NE(mining, nullptr);
      mining->refresh();
      mining->choose({"MuMu-1 · 4646"});
      auto* hosting = hosting::open_hosting_window(*m.window, "托管模式");
      ASSERT_NE(hosting, nullptr);
      QPointer<hosting::AccountScanDialog> scan =
          hosting->_open_account_scan_dialog(hosting::WindowRecord{HWND, "MuMu-1", 540, 960, ""});
      ASSERT_TRUE(scan);
      // Its app list read first: that read writes the status line too.
      ASSERT_TRUE(m.pump([&] { return scan->state().loaded; }, true));
      auto* page = m.beast_page();
      ASSERT_NE(page, nullptr);
      auto& beast = BeastControl::of(*m.window);
      std::atomic<bool> probing{false}, release{false};
      beast.probe_fn = [&](long long) {
        probing = true;
        testkit::wait_until([&] { return release.load(); });
      };
      page->btn_start->click();
      ASSERT_TRUE(m.pump([&] { return probing.load(); }));
      switch (c.press) {
        case Press::mining:
          mining->start_btn->click();
          break;
        case Press::hosting:
          hosting->btn_master()->click();
          break;
        case Press::refresh:
          hosting->btn_refresh()->click();
          break;
        case Press::scan:
          scan->scan_button()->click();
          break;
        case Press::hotkey:
          m.keyboard.press("f10");
          break;
      }
      // The press waits: nothing of it has run while the checks do.
      m.turn(20);
      EXPECT_TRUE(m.warned.empty()) << m.warned.front();
      EXPECT_TRUE(m.hosting_warned.empty()) << m.hosting_warned.front();
      EXPECT_FALSE(MiningControl::of(*m.window).mining_active());
      EXPECT_FALSE(m.targets->is_monitoring());
      const QString refused = "请先停止正在运行的自动功能，再扫描子账号";
      EXPECT_NE(scan->status_text(), refused);
      EXPECT_FALSE(beast.beast_active());
      release = true;
      ASSERT_TRUE(m.pump([&] { return beast.beast_active(); })) << (m.warned.empty() ? "" : m.warned.back());
      if (c.press == Press::hotkey)
        ASSERT_TRUE(m.pump([&] { return m.targets->is_monitoring(); }, true)) << "f10 started no watch";
      else
        m.pump([&] { return !m.warned.empty() || !m.hosting_warned.empty() || scan->status_text() == refused; });
      EXPECT_EQ(m.warned, c.warned);
      if (*c.scan_status) {
        EXPECT_EQ(scan->status_text().toStdString(), c.scan_status);
      }
      EXPECT_EQ(m.hosting_warned, c.hosting_warned);
      EXPECT_TRUE(beast.beast_active()) << "the rallies were stopped";
      EXPECT_FALSE(MiningControl::of(*m.window).mining_active());
      EXPECT_FALSE(hosting->controller().host_enabled_seen());
      ASSERT_EQ(beast.titan_runners().size(), 1u);
      EXPECT_TRUE(beast.titan_runners()[0]->active());
      page->btn_stop->click();
      if (m.targets->active_target()) m.keyboard.press("f10");
      m.pump([&] { return !m.targets->active_target(); }, true);
      m.targets->join_finished();  // before the capture goes
      if (scan) scan->close();
    }();
}

// The hotkey tools' key, pressed twice while a beast start's checks run, is
// answered after them: its tool starts beside the rallies, and the second
// press stops every run, the rallies with it.
TEST(StandaloneRuns, TheToolsStopWhileTheBeastChecksRunEndsTheRallyThatStarts) {
  Main m;
  titan_runner::ScopedDesktopCapture capture{std::make_shared<titan_runner::SimScreen>(*m.desk)};
  const std::string button = (m.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  m.targets->add_target({{"name", "领取"},
                         {"type", "image"},
                         {"image_path", button},
                         {"macro", "click"},
                         {"enabled", true},
                         {"hotkey", "f10"}});
  m.targets->_refresh_wins(false);
  auto* page = m.beast_page();
  ASSERT_NE(page, nullptr);
  auto& beast = BeastControl::of(*m.window);
  std::atomic<bool> probing{false}, release{false};
  beast.probe_fn = [&](long long) {
    probing = true;
    testkit::wait_until([&] { return release.load(); });
  };
  page->btn_start->click();
  ASSERT_TRUE(m.pump([&] { return probing.load(); }));
  m.keyboard.press("f10");
  m.keyboard.press("f10");
  m.turn(20);
  EXPECT_FALSE(m.targets->is_monitoring()) << "the key was answered during the checks";
  EXPECT_FALSE(beast.beast_active());
  release = true;
  ASSERT_TRUE(m.pump([&] { return !beast.titan_runners().empty() && !beast.beast_active(); }));
  ASSERT_TRUE(m.pump([&] { return !m.targets->active_target(); }, true));
  EXPECT_TRUE(m.warned.empty()) << m.warned.front();
  const auto runners = beast.titan_runners();
  ASSERT_EQ(runners.size(), 1u);
  EXPECT_FALSE(runners[0]->active()) << "the rally that started was stopped";
  const auto logs = beast.beast_logs();
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
    return l.find("自动巨兽开始: 1 个窗口 / 1 个号 (后台模式)") != std::string::npos;
  }));
  // The tool started after the rallies, and the second press stopped it.
  const auto lines = m.window->log_lines();
  const auto at = [&](const char* part) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  ASSERT_NE(at("已停止: \"领取\""), lines.end());
  ASSERT_NE(at("自动巨兽开始"), lines.end());
  EXPECT_LT(at("自动巨兽开始"), at("已停止: \"领取\""));
  runners[0]->join();
  ASSERT_TRUE(m.pump([&] { return m.window->status_label()->text() == "就绪"; }))
      << m.window->status_label()->text().toStdString();
  m.targets->join_finished();  // before the capture goes
}

// The same for a mining start: a watch that runs refuses it, also right
// after the watch began.
TEST(StandaloneRuns, AMiningStartRightAfterAHotkeyToolBeganIsRefused) {
  Main m;
  titan_runner::ScopedDesktopCapture capture{std::make_shared<titan_runner::SimScreen>(*m.desk)};
  const std::string button = (m.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  m.targets->add_target({{"name", "领取"},
                         {"type", "image"},
                         {"image_path", button},
                         {"macro", "click"},
                         {"enabled", true},
                         {"hotkey", "f10"}});
  m.targets->_refresh_wins(false);
  auto* mining = m.mining_page();
  ASSERT_NE(mining, nullptr);
  mining->refresh();
  mining->choose({"MuMu-1 · 4646"});
  m.keyboard.press("f10");
  ASSERT_TRUE(m.pump([&] { return m.targets->is_monitoring(); }, true)) << "f10 started no watch";
  mining->start_btn->click();
  EXPECT_EQ(m.warned, std::vector<std::string>{"请先停止正在运行的自动功能或托管模式，再开始挖矿。"});
  EXPECT_FALSE(MiningControl::of(*m.window).mining_active());
  m.keyboard.press("f10");
  ASSERT_TRUE(m.pump([&] { return !m.targets->active_target(); }, true));
  m.targets->join_finished();  // before the capture goes
}

// A beast rally that was stopped but still ends on its thread holds the
// windows: hosting does not start and the account scan refuses.
TEST(StandaloneRuns, HostingWaitsForABeastRallyStillEndingOnItsThread) {
  Main m;
  m.window->work.titan_runners = {std::make_shared<Ending>()};
  auto* page = hosting::open_hosting_window(*m.window, "托管模式");
  ASSERT_NE(page, nullptr);
  page->btn_master()->click();
  EXPECT_EQ(m.hosting_warned, std::vector<std::string>{"请先等待独立巨兽完全停止，再启动托管"});
  hosting::AccountScanDialog* scan =
      page->_open_account_scan_dialog(hosting::WindowRecord{HWND, "MuMu-1", 540, 960, ""});
  ASSERT_NE(scan, nullptr);
  scan->scan_button()->click();
  EXPECT_EQ(scan->status_text().toStdString(), "请先停止正在运行的自动功能，再扫描子账号");
  scan->close();
}

// The account scan asks the main window's hosting, not only the page's own
// controller: an engine that still runs refuses it.
TEST(StandaloneRuns, TheAccountScanRefusesWhileHostingRuns) {
  Main m;
  auto* page = hosting::open_hosting_window(*m.window, "托管模式");
  ASSERT_NE(page, nullptr);
  const std::shared_ptr<ToolWindowControl> real = m.window->work.hosting_window;
  hosting::AccountScanDialog* scan =
      page->_open_account_scan_dialog(hosting::WindowRecord{HWND, "MuMu-1", 540, 960, ""});
  ASSERT_NE(scan, nullptr);
  m.window->work.hosting_window = std::make_shared<HostingOn>();
  scan->scan_button()->click();
  EXPECT_EQ(scan->status_text().toStdString(), "请先停止正在运行的自动功能，再扫描子账号");
  m.window->work.hosting_window = real;
  scan->close();
}

// A session of the closed hosting window that still ends on its thread
// holds both standalone features back.
TEST(StandaloneRuns, NeitherStandaloneFeatureStartsWhileAClosedHostingSessionEnds) {
  Main m;
  auto* page = m.beast_page();
  ASSERT_NE(page, nullptr);
  auto* hosting = hosting::open_hosting_window(*m.window, "托管模式");
  ASSERT_NE(hosting, nullptr);
  const int ending = 0;  // stands for the session object
  hosting->controller().services.closing->add(&ending);
  page->btn_start->click();
  m.pump([&] { return !m.warned.empty(); });
  EXPECT_EQ(m.warned, std::vector<std::string>{"请先停止托管并等待当前操作结束"});
  EXPECT_FALSE(BeastControl::of(*m.window).beast_active());
  m.warned.clear();
  auto* mining = m.mining_page();
  ASSERT_NE(mining, nullptr);
  mining->refresh();
  mining->choose({"MuMu-1 · 4646"});
  mining->start_btn->click();
  EXPECT_EQ(m.warned, std::vector<std::string>{"请先停止正在运行的自动功能或托管模式，再开始挖矿。"});
  EXPECT_FALSE(MiningControl::of(*m.window).mining_active());
  hosting->controller().services.closing->remove(&ending);
}

}  // namespace
}  // namespace frontdesk::shell
