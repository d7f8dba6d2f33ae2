// The automation window as the main window opens it: what the opener wires
// into the page and its controller.
#include <gtest/gtest.h>

#include <QCloseEvent>

#include "common/clock.h"
#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "os_bridge/sim_desktop.h"
#include "shell/main_window.h"
#include "shell/mining_control.h"
#include "tests/runtime/sandbox.h"
#include "testing/desk_window.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace {

using frontdesk::hosting::HostingController;
using frontdesk::hosting::HostingWindow;
using frontdesk::hosting::Json;
using frontdesk::shell::MainWindow;
using frontdesk::shell::MainWindowOptions;

struct Opened : testkit::DeskWindow {
  os_bridge::ScopedSimDesktop desk;
  HostingWindow* page = nullptr;

  explicit Opened(std::function<void(Opened&)> before = {}, std::function<void(MainWindowOptions&)> tweak = {}) {
    build([&](MainWindowOptions& o) {
      o.screen_size = testkit::full_hd_screen;
      if (tweak) tweak(o);
    });
    if (before) before(*this);
    page = frontdesk::hosting::open_hosting_window(*window);
  }
  ~Opened() { window.reset(); }
  HostingController& c() { return page->controller(); }
  const frontdesk::hosting::ControllerParts& cp() { return page->coordinator().page_parts(); }
  frontdesk::hosting::PageCoordinator& coord() { return page->coordinator(); }
};

TEST(OpenHosting, TheOpenerStartsTheLoopAndHandsTheMainWindowItsControl) {
  Opened o;
  ASSERT_NE(o.page, nullptr);
  EXPECT_TRUE(o.page->isVisible());
  ASSERT_TRUE(o.coord().paint_armed()) << "the page's loop runs from the opening on";
  EXPECT_TRUE(o.coord().housekeeping_armed()) << "the coordinator's housekeeping on a timer of its own";
  o.sched.advance(400);
  EXPECT_TRUE(o.coord().paint_armed()) << "and re-arms";
  EXPECT_TRUE(o.coord().housekeeping_armed());
  ASSERT_NE(o.window->work.hosting_window, nullptr);
  EXPECT_TRUE(o.window->work.hosting_window->exists());
  EXPECT_FALSE(o.window->work.hosting_window->host_enabled());
  ASSERT_TRUE(o.c().window_exists);
  EXPECT_TRUE(o.c().window_exists());
  // Every run mode has its settings; the services reach the device.
  EXPECT_TRUE(o.c().services.open_channel);
  EXPECT_TRUE(o.c().services.bear_cfg);
  EXPECT_TRUE(o.c().services.beast_params);
  EXPECT_TRUE(o.c().services.root);
  EXPECT_TRUE(o.c().books_root.bear_event);
  // A second opening raises the same window.
  EXPECT_EQ(frontdesk::hosting::open_hosting_window(*o.window), o.page);
}

TEST(OpenHosting, TheBearScheduleOfTheSettingsReachesTheRotationAndTheRuns) {
  testkit::ScopedTimeZone tz("Asia/Shanghai");
  testkit::ScopedFakeClock clock(testkit::local_at(2025, 3, 10, 21, 25));
  Opened o([](Opened& x) { x.window->settings.auto_bear = {{"time", "21:30"}, {"minutes", 20}}; });
  const auto event = o.c().books_root.bear_event(common::now());
  EXPECT_EQ(event.kind, "prep");
  EXPECT_EQ(event.slot, "2025-03-10");
  EXPECT_EQ(event.start, testkit::local_at(2025, 3, 10, 21, 30));
  const auto cfg = o.c().services.bear_cfg();
  EXPECT_EQ(cfg.cfg["end"].get<double>(), testkit::local_at(2025, 3, 10, 21, 50));
}

TEST(OpenHosting, SavedWindowsComeBackAtTheOpening) {
  Opened o([](Opened& x) {
    x.desk->add_process(77, "C:\\MuMu\\shell\\MuMuPlayer.exe");
    x.desk->add_window("MuMu-2", {0, 0, 900, 600}, std::nullopt, 77);
    x.desk->add_window("MuMu-3", {0, 0, 900, 600}, std::nullopt, 77);
    x.window->settings.hosting_windows = Json::array({"MuMu-2", "不在了"});
  });
  const auto entries = o.cp().identities.hosted_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.front().entry.title, "MuMu-2");
}

TEST(OpenHosting, TheProgramsCloseTakesTheWindowWithItsController) {
  Opened o;
  QPointer<HostingWindow> page(o.page);
  o.window->work.hosting_window->on_close();
  EXPECT_TRUE(page.isNull()) << "its threads are joined while the main window stands";
  EXPECT_FALSE(o.window->work.hosting_window->exists());
}

TEST(OpenHosting, ClosingHidesAndStopsTheLoopAndOpeningAgainResumesIt) {
  Opened o;
  ASSERT_TRUE(o.coord().paint_armed());
  QCloseEvent close;
  QCoreApplication::sendEvent(o.page, &close);
  EXPECT_FALSE(close.isAccepted()) << "the window is kept for its next opening";
  EXPECT_TRUE(o.coord().hidden);
  EXPECT_FALSE(o.coord().paint_armed());
  EXPECT_FALSE(o.coord().housekeeping_armed());
  EXPECT_FALSE(o.page->isVisible());
  o.sched.advance(2000);
  EXPECT_FALSE(o.coord().paint_armed());
  EXPECT_FALSE(o.coord().housekeeping_armed());
  EXPECT_EQ(frontdesk::hosting::open_hosting_window(*o.window), o.page);
  EXPECT_FALSE(o.coord().hidden);
  EXPECT_TRUE(o.page->isVisible());
  EXPECT_TRUE(o.coord().paint_armed());
}

// A page that cannot be built keeps no window: the main window's log says
// the opening failed, the error log has why, and the next opening builds the
// window anew. A failure before the page is built is the log line alone.
TEST(OpenHosting, AWindowThatFailsToBuildIsNotKeptAndTheNextOpeningBuildsItAgain) {
  struct Case {
    const char* what;
    bool page_fails;
  };
  const Case cases[] = {{"the opening page fails to build", true}, {"the services fail before the page", false}};
  for (const Case& c : cases) {
    frontdesk::test::Sandbox box;
    bool services_fail = false;
    Opened o({}, [&services_fail](MainWindowOptions& opts) {
      opts.hosting_services = [&services_fail](frontdesk::hosting::HostingServices&) {
        if (services_fail) throw std::runtime_error("服务无法接入");
      };
    });
    if (c.page_fails)
      frontdesk::shell::MiningControl::of(*o.window).windows_fn =
          []() -> std::vector<std::pair<mining::WindowRecord, bool>> { throw std::runtime_error("窗口列表读取失败"); };
    // The first opening (on the hosting page) stands; the failing one is made
    // after it is gone.
    o.window->work.hosting_window->on_close();
    HostingWindow* failed = nullptr;
    if (c.page_fails) {
      failed = frontdesk::hosting::open_hosting_window(*o.window, "挖矿模式");
    } else {
      services_fail = true;
      failed = frontdesk::hosting::open_hosting_window(*o.window);
    }
    EXPECT_EQ(failed, nullptr) << c.what;
    const auto lines = o.window->log_lines();
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_NE(lines.back().find("[自动化] 窗口打开失败: "), std::string::npos) << c.what << ": " << lines.back();
    EXPECT_EQ(box.error_records(), c.page_fails ? 1 : 0) << c.what;
    if (c.page_fails) {
      EXPECT_NE(box.error_text().find("窗口列表读取失败"), std::string::npos);
    }
    for (QWidget* top : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<HostingWindow*>(top) && top->isVisible()) << c.what;
    frontdesk::shell::MiningControl::of(*o.window).windows_fn = {};
    services_fail = false;
    HostingWindow* again = frontdesk::hosting::open_hosting_window(*o.window);
    ASSERT_NE(again, nullptr) << c.what;
    EXPECT_TRUE(again->isVisible()) << c.what;
    o.window->work.hosting_window->on_close();
  }
}

}  // namespace
