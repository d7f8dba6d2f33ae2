// A control with the keyboard focus looks as it does without it, under the
// Windows style the users run (which draws a dotted ring round a focused
// control), and still answers the keyboard. Each control is reached through
// the program's own windows; both looks go to shots/focus/ for a person.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "hosting/hosting_controller.h"
#include "hosting_dialogs/window_choice_dialog.h"
#include "hosting_page/hosting_window.h"
#include "os_bridge/sim_desktop.h"
#include "program/open_hosting.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::shell {
namespace {

// The control drawn alone, as the Windows style draws it under the
// program's style sheet.
QImage drawn(QWidget* w) {
  QCoreApplication::processEvents();
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int differing_pixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

struct Program : testkit::DeskWindow {
  os_bridge::ScopedSimDesktop desk;
  hosting::HostingWindow* page = nullptr;
  hosting::WindowChoiceDialog* choice = nullptr;

  Program() {
    build([](MainWindowOptions& o) { o.screen_size = testkit::full_hd_screen; });
    desk->add_process(77, "C:\\MuMu\\shell\\MuMuPlayer.exe");
    desk->add_window("MuMu-2", {0, 0, 900, 600}, std::nullopt, 77);
    window->settings.hosting_windows = hosting::Json::array({"MuMu-2"});
    window->show();
    page = hosting::open_hosting_window(*window);
    if (!page) return;
    page->_refresh_account_list();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<hosting::WindowChoiceDialog*>(top); d && d->isVisible()) choice = d;
  }
  ~Program() {
    if (choice) choice->close();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST(FocusLook, AFocusedControlDrawsNoRingAndStillAnswersTheKeyboard) {
  fdtest::qt_app();
  // Made first, so it outlives every control it draws.
  std::unique_ptr<QStyle> windows(QStyleFactory::create("windows"));
  ASSERT_NE(windows, nullptr);
  Program p;
  ASSERT_NE(p.page, nullptr);
  ASSERT_NE(p.choice, nullptr);
  ASSERT_TRUE(p.choice->tick(0)->isChecked()) << "the saved window comes ticked";
  QPushButton* scan = p.page->findChild<QPushButton*>("btn_account_scan");
  ASSERT_NE(scan, nullptr) << "the saved window is hosted, with its scan button";
  struct Case {
    const char* name;
    QWidget* top;
    std::string_view page;              // of the main window; empty: another window
    std::function<QWidget*()> control;  // once its page is built
  } cases[] = {
      {"log_chip_all", p.window.get(), PAGE_LOGS, [&] { return p.window->log_page().category_button("all"); }},
      {"check_update", p.window.get(), PAGE_SETTINGS, [&] { return p.window->btn_check_update(); }},
      {"mode_hosting", p.page, "", [&] { return p.page->mode_button("托管模式"); }},
      {"account_scan", p.page, "", [&] { return scan; }},
      {"picker_tick", p.choice, "", [&] { return p.choice->tick(0); }},
      {"window_menu", p.window.get(), PAGE_FUNC, [&] { return p.window->win_menu(); }},
      {"log_scope_menu", p.window.get(), PAGE_LOGS, [&] { return p.window->log_page().scope_menu(); }},
  };
  const std::string dir = "shots/focus/";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.page.empty()) p.window->switch_tab(c.page);
    QWidget* control = c.control();
    ASSERT_NE(control, nullptr);
    c.top->activateWindow();
    control->setStyle(windows.get());
    control->clearFocus();
    const QImage plain = drawn(control);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    const QImage focused = drawn(control);
    plain.save(QString::fromStdString(dir + c.name + "_plain.png"));
    focused.save(QString::fromStdString(dir + c.name + "_focused.png"));
    c.top->grab().save(QString::fromStdString(dir + c.name + "_window.png"));
    EXPECT_EQ(differing_pixels(plain, focused), 0) << "pixels the focus changed";
    control->setStyle(nullptr);
  }
  // Space works the focused tick, as a click would.
  QCheckBox* tick = p.choice->tick(0);
  tick->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tick, Qt::Key_Space);
  EXPECT_FALSE(tick->isChecked());
  QTest::keyClick(tick, Qt::Key_Space);
  EXPECT_TRUE(tick->isChecked());
}

}  // namespace
}  // namespace frontdesk::shell
