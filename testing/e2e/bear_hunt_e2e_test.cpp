// The bear hunt end to end: the main window opens the automation window the
// program's way (its services, the bear settings of the main window and the
// installed hunter), the user's window choice hosts the simulated emulator,
// and the bear session recalls a gathering march, opens the alliance war
// page, joins the lowest rally with the first formation and sees the rally
// march in the queue sidebar, all read by the real OCR.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "hosting/page_coordinator.h"
#include "bear_world.h"
#include "common/clock.h"
#include "common/text.h"
#include "device_fixture.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "runtime/folders.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "tests/look/manual_scheduler.h"
#include "ursa_raid/constants.h"

namespace {

class BearHuntE2E : public e2e::DeviceTest {
 protected:
  void describe(testkit::ScreenScript& script) override { e2e::describe_bear(script); }
  void SetUp() override {
    // The account's daily record is saved beside the program: here, not in the working folder.
    frontdesk::set_program_folder(tmp.path());
    DeviceTest::SetUp();
    if (IsSkipped()) return;
    e2e::follow_game(*device, game);
  }
  void TearDown() override {
    DeviceTest::TearDown();
    frontdesk::set_program_folder(std::nullopt);
  }
  int count(const std::string& screen) const {
    const auto h = device->history();
    return static_cast<int>(std::count(h.begin(), h.end(), screen));
  }
  std::shared_ptr<e2e::BearGame> game = std::make_shared<e2e::BearGame>();
};

TEST_F(BearHuntE2E, TheBearPhaseRecallsAGathererJoinsTheLowestRallyAndSeesItInTheSidebar) {
  // The hunt started this minute and lasts two hours: hosting is in its
  // hunt phase from the first dispatch.
  const double now = common::now();
  tmp.write("settings.json",
            nlohmann::json{{"auto_bear", {{"time", common::clock_text(now, "%H:%M")}, {"minutes", 120}}}}.dump());
  testkit::DeskWindow desk;
  frontdesk::shell::MainWindowOptions o = desk.options();
  o.folders = testkit::desk_folders(tmp.path());  // beside the device
  o.hosting_services = [this](frontdesk::hosting::HostingServices& s) {
    s.ocr_ready = [] { return true; };
    s.is_window_valid = [](long long hwnd) { return hwnd == HWND; };
    s.open_channel = [this](long long, autopilot::LogFn log) { return link(std::move(log)); };
  };
  frontdesk::shell::MainWindow& main = desk.build(std::move(o));
  auto* window = frontdesk::hosting::open_hosting_window(main, "托管模式");
  ASSERT_NE(window, nullptr);
  // The offscreen platform's 800 x 600 screen opens the window 720 px wide,
  // where the bar leaves 开始托管 no room: the width a desktop screen gives.
  window->resize(1280, window->height());
  QApplication::processEvents();
  ASSERT_GT(window->btn_master()->width(), 0);
  auto& c = window->controller();
  ASSERT_TRUE(window->coordinator().page_parts().roster.confirm_windows({{HWND, "MuMu-1", 540, 960, ""}}).ok);
  QCheckBox* bear = window->switch_box("bear");
  ASSERT_NE(bear, nullptr);
  if (!bear->isChecked()) QTest::mouseClick(bear, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  ASSERT_TRUE(bear->isChecked());
  QTest::mouseClick(window->btn_master(), Qt::LeftButton);

  // Timers and posted jobs run on the fake clock; the session in real time.
  const auto pump = [&] {
    clock->advance(0.1);
    desk.sched.advance(100);
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  std::string log;
  const auto read_log = [&] {
    log.clear();
    for (const auto& l : c.host_logs->snapshot(std::nullopt).second.value_or(std::vector<std::string>{}))
      log += l + "\n";
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(360);
  while (std::chrono::steady_clock::now() < limit) {
    pump();
    read_log();
    if (common::contains(log, "打熊低保完成") || common::contains(log, "打熊结束")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto logged = [&](const std::string& part) { return common::contains(log, part); };

  // The full queue was freed by recalling the gathering march.
  EXPECT_TRUE(logged("打熊：队列已满：召回剩余 40 分钟的采集队，空出 1 个队列")) << log << trail();
  EXPECT_EQ(count("recall_confirm"), 1) << trail();
  // The lowest rally was joined, no other card's march page opened.
  EXPECT_EQ(count(e2e::march_name(2)), 1) << trail();
  EXPECT_EQ(count(e2e::march_name(0)) + count(e2e::march_name(1)), 0) << trail();
  EXPECT_TRUE(logged("侧栏确认上车成功：冰河，集结剩 140 秒")) << log << trail();
  EXPECT_TRUE(logged("打熊低保完成：已上 1 车")) << log;
  EXPECT_EQ(game->stage.load(), 2);
  // The first formation was chosen before the march tap.
  const auto cmds = device->commands();
  const auto at = [&](common::FracPoint p) {
    return "input tap " + std::to_string(std::lround(p.x * 540)) + " " + std::to_string(std::lround(p.y * 960));
  };
  const auto slot = std::find(cmds.begin(), cmds.end(), at(ursa_raid::BEAR_SLOT_POS[0].pos));
  const auto march = std::find(cmds.begin(), cmds.end(), at(ursa_raid::BEAR_MARCH_POS));
  std::string all;
  for (const auto& l : cmds) all += l + "\n";
  ASSERT_NE(slot, cmds.end()) << all;
  ASSERT_NE(march, cmds.end());
  EXPECT_LT(slot - cmds.begin(), march - cmds.begin());
  QTest::mouseClick(window->btn_stop(), Qt::LeftButton);
  for (int i = 0; i < 200 && !c._live_engines().empty(); ++i) pump();
  main.stop_all_tasks_for_shutdown();
}

}  // namespace
