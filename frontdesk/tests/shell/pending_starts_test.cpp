// A hosting start and a beast rally start pressed one after the other, both
// still checking their windows off the UI thread: whichever answers second
// finds the other running and is refused (hosting by its engine's own start).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "hosting_page/hosting_window.h"
#include "os_bridge/sim_desktop.h"
#include "program/open_hosting.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/scripted_channel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::shell {
namespace {

constexpr long long HWND = 4646;

using testkit::Gate;

std::shared_ptr<testkit::ScriptedChannel> blind(long long hwnd) {
  auto ch = std::make_shared<testkit::ScriptedChannel>(hwnd);
  ch->set_frame_source([] { return std::optional<common::Frame>(); });
  return ch;
}

struct Main : testkit::DeskWindow {
  os_bridge::ScopedSimDesktop desk;
  Gate hosting_gate, beast_gate;
  std::vector<std::string> beast_warned, hosting_warned, toasts;
  hosting::HostingWindow* page = nullptr;

  Main() {
    MainWindowOptions o = options();
    o.screen_size = testkit::full_hd_screen;
    o.hosting_services = [this](hosting::HostingServices& s) {
      s.warn = [this](const std::string& text, bool) { hosting_warned.push_back(text); };
      s.toast = [this](const std::string& text, const std::string&) { toasts.push_back(text); };
      s.ocr_ready = [] { return true; };
      s.keptlive_warning = [this](long long) -> std::optional<std::string> {
        hosting_gate.hold();
        return std::nullopt;
      };
      s.open_channel = [](long long h, autopilot::LogFn) -> std::shared_ptr<common::InputChannel> { return blind(h); };
    };
    desk->add_window("MuMu-1", {300, 100, 290, 530});
    build(std::move(o));
    auto& beast = BeastControl::of(*window);
    beast.windows_fn = [] {
      return std::vector<std::pair<titan_board::WindowRecord, bool>>{{{HWND, "MuMu-1", 540, 960}, true}};
    };
    beast.exists_fn = [](long long h) { return h == HWND; };
    beast.ocr_ready_fn = [] { return true; };
    beast.probe_fn = [this](long long) { beast_gate.hold(); };
    beast.link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
    beast.warn_fn = [this](QWidget*, const std::string& t) { beast_warned.push_back(t); };
    beast.toast_fn = [](QWidget*, const std::string&, const std::string&) {};
    page = hosting::open_hosting_window(*window, "托管模式");
  }
  ~Main() {
    // A gate the test never opened must not hold a worker past the test.
    for (Gate* g : {&hosting_gate, &beast_gate}) g->open();
    window->stop_all_tasks_for_shutdown();
    window.reset();  // before the desktop it was built on
  }

  BeastControl& beast() { return BeastControl::of(*window); }
  // Back on the hosting page, as the user looks at it, after its next pass.
  void hosting_page() {
    ASSERT_EQ(hosting::open_hosting_window(*window, "托管模式"), page);
    page->coordinator()._housekeeping();
  }
  hosting::EnginePool& pool() { return page->coordinator().pool; }
  titan_board::TitanMusterPanel* beast_page() {
    auto* w = hosting::open_hosting_window(*window, "自动巨兽");
    return w ? dynamic_cast<titan_board::TitanMusterPanel*>(w->beast_page()) : nullptr;
  }
  // Runs the UI jobs (the answers come back through them) until `done`.
  bool pump(const std::function<bool()>& done) {
    return testkit::wait_until(done, testkit::WAIT_BOUND, [&] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      window->jobs().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
  bool beast_answered() { return beast().beast_active() || !beast_warned.empty(); }
  bool hosting_answered() { return !pool().preflight_busy(); }
};

// Both pressed, both checking; the beast's check answers first, then
// hosting's, or the other way round.
TEST(PendingStarts, TheStartThatAnswersSecondFindsTheOtherRunningAndIsRefused) {
  for (const bool beast_first : {true, false}) {
    SCOPED_TRACE(beast_first ? "the beast answers first" : "hosting answers first");
    Main m;
    ASSERT_NE(m.page, nullptr);
    ASSERT_TRUE(m.page->coordinator().page_parts().roster.confirm_windows({{HWND, "MuMu-1", 540, 960, ""}}).ok);
    m.page->btn_master()->click();
    ASSERT_TRUE(m.hosting_gate.wait_reached());
    auto* beast_page = m.beast_page();
    ASSERT_NE(beast_page, nullptr);
    beast_page->btn_start->click();
    ASSERT_TRUE(m.beast_gate.wait_reached());
    ASSERT_TRUE(m.pool().preflight_busy());
    ASSERT_FALSE(m.beast().beast_active());

    if (beast_first) {
      m.beast_gate.open();
      ASSERT_TRUE(m.pump([&] { return m.beast_answered(); }));
      ASSERT_TRUE(m.beast().beast_active()) << "nothing ran when its answer came";
      m.hosting_gate.open();
      ASSERT_TRUE(m.pump([&] { return m.hosting_answered(); }));

      // The check's answer builds the engine; the engine's own start finds
      // the rallies running and refuses.
      EXPECT_TRUE(m.hosting_warned.empty());
      EXPECT_EQ(m.toasts, std::vector<std::string>{"托管已开始：1 台模拟器并行，共 1 个账号"});
      ASSERT_EQ(m.pool()._live_engines().size(), 1u);
      m.sched.advance(500);
      EXPECT_EQ(m.hosting_warned, std::vector<std::string>{"请先等待独立巨兽完全停止，再启动托管"});
      EXPECT_TRUE(m.beast().beast_active());
      EXPECT_TRUE(m.beast_warned.empty());
      // The page closes the refused engine and offers the start again, the
      // rallies run on.
      m.hosting_page();
      EXPECT_TRUE(m.pool()._live_engines().empty());
      m.page->_tick();
      EXPECT_EQ(m.page->btn_master()->text().toStdString(), "开始托管");
      EXPECT_TRUE(m.page->btn_master()->isEnabled());
    } else {
      m.hosting_gate.open();
      ASSERT_TRUE(m.pump([&] { return m.hosting_answered(); }));
      ASSERT_EQ(m.pool()._live_engines().size(), 1u) << "nothing ran when its answer came";
      m.beast_gate.open();
      ASSERT_TRUE(m.pump([&] { return m.beast_answered(); }));

      EXPECT_EQ(m.beast_warned, std::vector<std::string>{"请先停止托管并等待当前操作结束"});
      EXPECT_FALSE(m.beast().beast_active());
      EXPECT_TRUE(m.beast().titan_runners().empty());
      EXPECT_TRUE(m.hosting_warned.empty());
      EXPECT_EQ(m.toasts, std::vector<std::string>{"托管已开始：1 台模拟器并行，共 1 个账号"});
      m.hosting_page();
      m.page->_tick();
      EXPECT_EQ(m.page->btn_master()->text().toStdString(), "托管中");
    }
  }
}

}  // namespace
}  // namespace frontdesk::shell
