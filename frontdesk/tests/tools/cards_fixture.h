#pragma once
// The program's main window on the simulated desktop, built as the program
// builds it: actions named, window built, the hotkey component attached.

#include <QApplication>
#include <QTest>

#include "runtime/constants.h"
#include "tests/look/manual_scheduler.h"
#include "shell/main_window.h"
#include "tests/runtime/sandbox.h"
#include "tests/tools/tool_fixture.h"
#include "titan_runner/sim_screen.h"
#include "tools/target_cards.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace fdtest {

// The window as the program builds it: actions named, window built, the
// component attached.
struct CardsFixture {
  frontdesk::test::Sandbox box;
  os_bridge::ScopedSimDesktop desk;
  std::shared_ptr<titan_runner::SimScreen> screen = std::make_shared<titan_runner::SimScreen>(*desk);
  titan_runner::ScopedDesktopCapture capture{screen};
  fdtest::FakeKeyboard keyboard;
  std::unique_ptr<frontdesk::shell::MainWindow> window;
  frontdesk::tools::HotkeyTargets* targets = nullptr;
  os_bridge::Hwnd emu = 0;

  // `adjust`: actions a test names besides the program's.
  explicit CardsFixture(const std::function<void(frontdesk::shell::MainWindowOptions&)>& adjust = {}) {
    fdtest::qt_app();
    emu = desk->add_window("MuMu模拟器12", {300, 100, 420, 360});
    desk->set_foreground(emu);
    screen->set_window_picture(emu, fdtest::scene(false));
    frontdesk::shell::MainWindowOptions o;
    auto data = frontdesk::data_dir();
    o.folders = {data / "settings.json", data, box.app / "assets", data / "logs"};
    o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
    auto link = frontdesk::tools::prepare_hotkey_actions(o, keyboard);
    if (adjust) adjust(o);
    window = std::make_unique<frontdesk::shell::MainWindow>(std::move(o));
    targets = &frontdesk::tools::attach_hotkey_targets(*window, link);
    window->on_main_shown();  // as the reveal does: the keys are bound 80 ms later
    window->resize(980, 720);
  }
  bool pump_until(const std::function<bool()>& p, std::chrono::milliseconds bound = testkit::WAIT_BOUND) {
    return testkit::wait_until(p, bound, [] { QTest::qWait(5); });
  }
  void shot(const char* name) {
    window->show();
    QApplication::processEvents();
    window->grab().save(QString::fromStdString(testkit::picture_file(std::string("hotkeys_") + name + ".png")));
  }
};

}  // namespace fdtest
