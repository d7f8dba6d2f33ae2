#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "shell/main_window.h"
#include "tests/look/manual_scheduler.h"
#include "tests/runtime/sandbox.h"
#include "tests/tools/tool_fixture.h"
#include "titan_runner/sim_screen.h"
#include "tools/accel_attach.h"
#include "tools/accel_runs.h"
#include "tools/target_cards.h"
#include "testing/modal_boxes.h"
#include "testing/wait.h"

namespace {

using frontdesk::shell::MainWindow;

// The window as the program builds it: hotkey targets, then the acceleration
// tools beside them; the key pressed in the emulator reaches the tool.
TEST(AccelProgram, StartUpPlugsTheFourToolsIntoTheHotkeyTargets) {
  frontdesk::test::Sandbox box;
  os_bridge::ScopedSimDesktop desk;
  auto screen = std::make_shared<titan_runner::SimScreen>(*desk);
  titan_runner::ScopedDesktopCapture capture{screen};
  fdtest::FakeKeyboard keyboard;
  fdtest::qt_app();
  auto emu = desk->add_window("MuMu模拟器12", {300, 100, 290, 530});
  desk->set_foreground(emu);
  screen->set_window_picture(emu, cv::Mat(530, 290, CV_8UC3, cv::Scalar(60, 90, 70)));
  frontdesk::shell::MainWindowOptions o;
  auto data = frontdesk::data_dir();
  o.folders = {data / "settings.json", data, box.app / "assets", data / "logs"};
  o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
  auto link = frontdesk::tools::prepare_hotkey_actions(o, keyboard);
  auto window = std::make_unique<MainWindow>(std::move(o));
  auto& targets = frontdesk::tools::attach_hotkey_targets(*window, link);
  ASSERT_NE(frontdesk::tools::attach_accel_runs(*window), nullptr);
  for (const char* kind : {"fortress", "castle", "frost", "teleport"}) EXPECT_TRUE(targets.has_tool(kind)) << kind;
  EXPECT_NE(window->findChild<QObject*>("accelRuns"), nullptr);

  frontdesk::tools::TargetRecord r;
  r["name"] = "高迁";
  r["type"] = "image";
  r["_macro_kind"] = "teleport";
  r["hotkey"] = "f10";
  r["enabled"] = true;
  r["_teleport"] = frontdesk::tools::TargetRecord::object();
  targets.add_target(r);
  targets._refresh_wins(false);
  testkit::ModalBoxes told;
  keyboard.press("f10");
  // The start says so in its box, which waits for its answer; no run begins.
  const bool said =
      testkit::wait_until([&] { return told.waiting() > 0; }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
  ASSERT_TRUE(said);
  const auto told_boxes = told.take();
  ASSERT_EQ(told_boxes.size(), 1u);
  EXPECT_EQ(told_boxes[0].text, "高迁模板缺失：assets/teleport_move.png（安装包不含此图片）。");
  EXPECT_EQ(told_boxes[0].icon, QMessageBox::Warning);
  EXPECT_FALSE(targets.active_target());
  targets._stop_active();
  targets.join_finished();
}

}  // namespace
