// The automation window as the main window opens it: what the opener wires
// into the page and its controller.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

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
#include "testing/own_process.h"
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

// The window's size on the screen it opens on, in a process of its own for
// each screen (Qt reads its screens once, at its start): 80 px under the
// screen at most, at least 1060 x 620 but never more than that size. At each
// size the run buttons stand side by side in the bar: a bar narrower than
// its widgets takes the shortfall from 刷新状态, packed last, and the three
// packed before it keep their widths.
struct ScreenCase {
  const char* name;
  QSize screen;
  QSize opened;
  QSize least;
};

class HostingWindowOnAScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(HostingWindowOnAScreen, OpensWithinItAndKeepsTheRunButtonsSideBySide) {
  const ScreenCase& c = GetParam();
  testkit::TempDir dir;
  dir.write("screen.json",
            "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":" + std::to_string(c.screen.width()) +
                ",\"height\":" + std::to_string(c.screen.height()) + ",\"logicalDpi\":96,\"logicalBaseDpi\":96}]}");
  // Named from the run's working folder: Qt splits the platform's arguments
  // at colons, and a Windows path has one after its drive.
  if (!testkit::in_a_process_of_its_own({{"QT_QPA_PLATFORM", "offscreen:configfile=screen.json"}}, 120, dir.path()))
    return;
  Opened o;
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), c.screen) << "the screen was not set up";
  ASSERT_NE(o.page, nullptr);
  EXPECT_EQ(o.page->size(), c.opened);
  EXPECT_EQ(o.page->minimumSize(), c.least);
  for (QSize size : {c.opened, c.least}) {
    o.page->resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(o.page->size(), size);
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    const QWidget* bar = o.page->findChild<QWidget*>("control_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->mapTo(o.page, QPoint(bar->width(), 0)).x(), size.width() - 16);
    const QWidget* menu = o.page->findChild<QWidget*>("recover_minutes_menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->width(), 82);
    int left = menu->x() + menu->width();
    const QPushButton* refresh = o.page->btn_refresh();
    const QPushButton* master = o.page->btn_master();
    EXPECT_EQ(refresh->width(), std::min(98, master->x() - 8 - (left + 8)));
    const std::pair<const QPushButton*, int> buttons[] = {{o.page->btn_refresh(), refresh->width()},
                                                          {o.page->btn_master(), 120},
                                                          {o.page->btn_pause(), 88},
                                                          {o.page->btn_stop(), 108}};
    for (const auto& [button, width] : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_EQ(button->width(), width);
      EXPECT_GE(button->x(), left + 8) << "apart from what stands left of it";
      left = button->x() + button->width();
    }
    EXPECT_EQ(left + 12, bar->width()) << "the last one 12 px inside the bar's right edge";
    EXPECT_EQ(o.page->findChild<QWidget*>("shield_controls")->x(), 14) << "the first one 14 px inside its left edge";
    o.page->grab().save(QString::fromStdString(testkit::picture_file(
        std::string(c.name) + "_" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png")));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, HostingWindowOnAScreen,
                         ::testing::Values(ScreenCase{"small", QSize(1024, 768), QSize(944, 688), QSize(944, 620)},
                                           ScreenCase{"laptop", QSize(1366, 768), QSize(1280, 688), QSize(1060, 620)},
                                           ScreenCase{"full_hd", QSize(1920, 1080), QSize(1280, 780),
                                                      QSize(1060, 620)}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
