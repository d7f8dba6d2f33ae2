// The beast page end to end: the automation window opened on "自动巨兽" from
// the program's main window, two simulated emulators behind the real
// background channel and the real OCR, the page's own buttons clicked: start,
// stop one account, resume it, stop all; the page's log view shows the lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <memory>
#include <thread>

#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "rally_world.h"
#include "scan_world.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/screen_script.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "tests/look/manual_scheduler.h"
#include "titan_board/titan_panel.h"

namespace {

constexpr common::Hwnd HWND1 = 4646, HWND2 = 4747;

class BeastPageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
    emu_link::detail::reset_module_state();
    for (auto [hwnd, name] : {std::pair{HWND1, "emu1"}, std::pair{HWND2, "emu2"}}) {
      auto d = std::make_unique<testkit::SimulatedDevice>(tmp.path() / name);
      testkit::ScreenScript script;
      e2e::RallyWorld w;
      w.capacity = 6;
      e2e::describe_rally(script, w);
      d->load(script, 22);
      e2e::attach_device(*d, tmp.path() / name, hwnd);
      devices.push_back(std::move(d));
    }
  }
  void TearDown() override {
    devices.clear();
    emu_link::detail::reset_module_state();
  }
  static bool pump(frontdesk::shell::MainWindow& main, const std::function<bool()>& done, int ms) {
    return testkit::wait_until(done, std::chrono::milliseconds(ms), [&] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      main.jobs().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
  }
  static QPushButton* button_named(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  testkit::TempDir tmp;
  std::vector<std::unique_ptr<testkit::SimulatedDevice>> devices;
};

TEST_F(BeastPageE2E, StartStopOneAccountResumeItAndStopAll) {
  testkit::DeskWindow desk;
  frontdesk::shell::MainWindow& main = desk.build([this](frontdesk::shell::MainWindowOptions& o) {
    o.folders = testkit::desk_folders(tmp.path());  // beside the devices
    o.scheduler = nullptr;                          // Qt's own timers
  });
  auto& control = frontdesk::shell::BeastControl::of(main);
  control.windows_fn = [] {
    return std::vector<std::pair<titan_board::WindowRecord, bool>>{{{HWND1, "MuMu-1", 540, 960}, true},
                                                                   {{HWND2, "MuMu-2", 540, 960}, true}};
  };
  control.exists_fn = [](long long h) { return h == HWND1 || h == HWND2; };
  auto rect = [](common::Hwnd) { return std::optional<common::Rect>(common::Rect{0, 0, 540, 960}); };
  // The real background channel on the simulated emulator; only the window's
  // rectangle comes from the test, as there is no desktop window behind it.
  control.probe_fn = [rect](long long h) {
    emu_link::EmuLink(
        h, [](const std::string&) {}, rect)
        .close();
  };
  control.link_fn = [rect](long long h, std::function<void(const std::string&)> log) {
    return std::make_shared<emu_link::EmuLink>(h, std::move(log), rect);
  };
  std::vector<std::string> warned;
  control.warn_fn = [&](QWidget*, const std::string& t) { warned.push_back(t); };
  control.toast_fn = [](QWidget*, const std::string&, const std::string&) {};

  auto* window = frontdesk::hosting::open_hosting_window(main, "自动巨兽");
  ASSERT_NE(window, nullptr);
  auto* page = dynamic_cast<titan_board::TitanMusterPanel*>(window->beast_page());
  ASSERT_NE(page, nullptr);
  // Both windows through the choice dialog.
  page->btn_choose->click();
  auto* dlg = page->findChild<QDialog*>("beast_choose_dialog");
  ASSERT_NE(dlg, nullptr);
  for (auto* b : dlg->findChildren<QCheckBox*>("beast_choose_box")) b->setChecked(true);
  button_named(dlg, "确认选择")->click();
  ASSERT_EQ(page->_selected_windows().size(), 2u);
  page->level_var->setCurrentText("7级");

  page->btn_start->click();
  ASSERT_TRUE(pump(
      main, [&] { return control.beast_active() || !warned.empty(); }, 20000))
      << "the start never came back";
  ASSERT_TRUE(warned.empty()) << warned.front();
  const auto workers = control.titan_runners();
  ASSERT_EQ(workers.size(), 2u);
  ASSERT_TRUE(pump(
      main, [&] { return workers[0]->snapshot().launched >= 1 && workers[1]->snapshot().launched >= 1; }, 240000))
      << workers[0]->snapshot().state << " / " << workers[1]->snapshot().state;

  // Stop window 2's account from its row.
  const titan_board::AccountId row2{HWND2, "MuMu-2"};
  ASSERT_TRUE(page->_table_rows.count(row2));
  page->_tick();
  page->_table_rows.at(row2).stop_btn->click();
  ASSERT_TRUE(pump(
      main, [&] { return !workers[1]->thread_running(); }, 60000));
  EXPECT_TRUE(control.beast_active()) << "window 1 still rallies";
  page->_tick();
  EXPECT_EQ(page->_table_rows.at(row2).stop_btn->text(), "继续");
  EXPECT_EQ(page->_table_rows.at(row2).cells.at(2)->lines().at(1), "已手动停止");

  // Resume it from the same button: the worker runs again.
  const int before = workers[1]->snapshot().launched;
  page->_table_rows.at(row2).stop_btn->click();
  ASSERT_TRUE(pump(
      main, [&] { return workers[1]->active() && workers[1]->snapshot().launched > before; }, 240000))
      << workers[1]->snapshot().state;
  EXPECT_FALSE(workers[1]->record("MuMu-2")->stopped);

  // Stop all.
  page->_tick();
  page->btn_stop->click();
  EXPECT_FALSE(control.beast_active());
  ASSERT_TRUE(pump(
      main, [&] { return !workers[0]->thread_running() && !workers[1]->thread_running(); }, 60000));
  page->_tick();
  EXPECT_EQ(page->btn_start->text(), "开始巨兽");
  // The rally's lines are the main window's (the page has none).
  QString log;
  for (const std::string& l : control.beast_logs()) log += QString::fromStdString(l) + "\n";
  EXPECT_TRUE(log.contains("自动巨兽开始: 2 个窗口 / 2 个号 (后台模式)")) << log.toStdString();
  EXPECT_TRUE(log.contains("[自动巨兽·#1]")) << log.toStdString();
  EXPECT_TRUE(log.contains("集结已出征")) << log.toStdString();
  EXPECT_TRUE(log.contains("已恢复，重新加入集结轮换")) << log.toStdString();
  EXPECT_TRUE(log.contains("自动巨兽: 已手动停止")) << log.toStdString();
  EXPECT_TRUE(log.contains("[自动巨兽·#2]")) << log.toStdString();
  page->grab().save(QString::fromStdString(testkit::picture_file("beast_page_e2e.png")));
  main.stop_all_tasks_for_shutdown();
}

}  // namespace
