// What the automation window asks and says before the user is misled: a
// delete and a clear are asked first, select-all leaves tasks that cannot run
// here unticked, and a switch whose feature cannot work says why.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "autopilot/attack_signs.h"
#include "hosting/feature_readiness.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "testing/desk_window.h"
#include "testing/modal_boxes.h"
#include "testing/temp_dir.h"
#include "tests/hosting_page/fake_page_controller.h"
#include "tests/hosting_page/runner_links.h"
#include "tests/look/manual_scheduler.h"
#include "tests/shell/layout_checks.h"

namespace frontdesk::hosting {
namespace {

constexpr const char* TWO = R"([{"id":"default","name":"默认配置"},{"id":"preset_2","name":"夜间"}])";

std::string last_toast(QWidget* w) {
  const auto all = w->findChildren<QLabel*>("kitToast");
  return all.isEmpty() ? std::string() : all.back()->text().toStdString();
}

struct Guards : ::testing::Test {
  fdtest::NoRunners no_runners;
  BuiltController built = HostingController::build();
  std::shared_ptr<HostingController>& c = built.controller;
  const ControllerParts& cp = built.parts;
  fdtest::PageCalls calls{built};
  int saves = 0;
  std::unique_ptr<HostingWindow> w;
  // The shield pictures live here; empty unless a test adds them.
  testkit::TempDir shield_dir;

  void SetUp() override {
    fdtest::qt_app();
    autopilot::detail::set_shield_assets_dir(shield_dir.path());
    c->kernel().presets = fdtest::shared_presets(TWO, &saves);
    if (auto active = cp.binding._active_preset()) cp.binding._apply_preset_to_host(*active);
    w = std::make_unique<HostingWindow>(built, nullptr, "托管模式");
    w->show_initial_mode();
    w->resize(1280, 780);
    w->show();
  }
  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(top)) top->deleteLater();
    w.reset();
    QCoreApplication::processEvents();
    autopilot::detail::set_shield_assets_dir(std::nullopt);
  }
  std::size_t preset_count() const { return static_cast<std::size_t>(w->preset_menu()->count()); }
};

// One hint, in the table, and only while the table is empty.
TEST_F(Guards, AnEmptyTableSaysHowToAddAWindowUntilOneIsThere) {
  auto visible_hints = [&] {
    std::vector<std::string> out;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->isVisible() && l->text().contains("选择模拟器窗口")) out.push_back(l->objectName().toStdString());
    return out;
  };
  w->_render_account_table();
  QCoreApplication::processEvents();
  EXPECT_EQ(visible_hints(), std::vector<std::string>{"account_table_empty"});
  c->kernel().state().accounts = {fdtest::window_entry(7, "MuMu-1")};
  w->_render_account_table();
  QCoreApplication::processEvents();
  EXPECT_TRUE(visible_hints().empty());
  EXPECT_EQ(w->findChild<QLabel*>("account_table_empty"), nullptr);
  c->kernel().state().accounts.clear();
  w->_render_account_table();
  QCoreApplication::processEvents();
  EXPECT_EQ(visible_hints(), std::vector<std::string>{"account_table_empty"});
}

// 删除 deletes the active preset at once, asking nothing.
TEST_F(Guards, DeletingAPresetAsksNothing) {
  testkit::ModalBoxes boxes;
  w->preset_button("删除")->click();
  EXPECT_EQ(boxes.waiting(), 0u);
  EXPECT_EQ(preset_count(), 1u);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(last_toast(w.get()), "已删除「默认配置」");
}

// 清空 unticks every switch at once, asking nothing.
TEST_F(Guards, ClearingUnticksEverySwitchAtOnce) {
  ASSERT_TRUE(w->switch_box("donate")->isChecked());
  testkit::ModalBoxes boxes;
  w->preset_button("清空")->click();
  EXPECT_EQ(boxes.waiting(), 0u);
  for (const auto& [key, box] : w->switch_vars()) EXPECT_FALSE(box->isChecked()) << key;
  ASSERT_EQ(calls.applied.size(), 1u);
  EXPECT_FALSE(calls.applied[0].second);
}

// 全选 ticks a task that has no runner here too (its note says it will not
// run) and says nothing beyond the hosting log line.
TEST_F(Guards, SelectAllTicksTasksWithoutARunnerToo) {
  const std::string before = last_toast(w.get());
  w->preset_button("全选")->click();
  for (const auto& [key, box] : w->switch_vars()) EXPECT_TRUE(box->isChecked()) << key;
  ASSERT_EQ(calls.applied.size(), 1u);
  EXPECT_EQ(calls.applied[0].first.size(), SWITCHES.size());
  EXPECT_EQ(last_toast(w.get()), before);
}

TEST_F(Guards, EachRunnerThatIsInstalledMakesItsTaskSelectable) {
  // One row per runner: installing only it makes only its task available.
  struct Row {
    const char* key;
    std::function<void(HostingController&)> install;
  };
  fdtest::AllRunners links;
  const Row rows[] = {
      {"mining",
       [](HostingController& p) {
         p.services.make_miner = [](const AccountEntry&, HostedSession&, const autopilot::LogFn&) {
           return std::shared_ptr<HostingMiner>();
         };
       }},
      {"beast", [](HostingController& p) { p.services.beast_params = [](const Json&) { return Json(); }; }},
      {"bear", [](HostingController& p) { p.services.bear_cfg = [] { return BearConfig{}; }; }},
  };
  for (const Row& row : rows) {
    BuiltController built_p = HostingController::build();
    HostingController& p = *built_p.controller;
    EXPECT_TRUE(switch_unavailable(row.key, p.services)) << row.key;
    row.install(p);
    EXPECT_FALSE(switch_unavailable(row.key, p.services)) << row.key;
  }
  // The shop runs on its library's link alone.
  EXPECT_FALSE(switch_unavailable("shopbuy", c->services));
  EXPECT_FALSE(switch_unavailable("donate", c->services));
}

TEST_F(Guards, TickingATaskWithoutARunnerSaysWhyWhereItIsTicked) {
  QCheckBox* mining = w->switch_box("mining");
  mining->click();
  EXPECT_TRUE(mining->isChecked());
  EXPECT_NE(last_toast(w.get()).find("采矿模块尚未接入"), std::string::npos) << last_toast(w.get());
  EXPECT_NE(w->switch_name("mining")->toolTip().toStdString().find("尚未接入"), std::string::npos);
  // A task that runs says nothing of the kind.
  qDeleteAll(w->findChildren<QLabel*>("kitToast"));
  w->switch_box("bank")->click();
  EXPECT_EQ(last_toast(w.get()).find("尚未接入"), std::string::npos);
}

// The pictures are not shipped: protection switches as with them, and its
// control shows the settings, whole in the run bar at the smallest window.
TEST_F(Guards, AttackProtectionWithoutItsPicturesSwitchesAndSaysNothingOfThem) {
  auto* summary = w->shield_slot()->findChild<QLabel*>("aegis_summary");
  ASSERT_NE(summary, nullptr);
  ASSERT_FALSE(std::filesystem::exists(shield_dir.path() / autopilot::TOWER_ICON));
  const std::size_t lines = cp.journal.log_lines().size();
  w->shield_box()->click();
  ASSERT_TRUE(w->shield_box()->isChecked());
  EXPECT_EQ(summary->text().toStdString(), "攻城开罩+撞矿召回 · 备用2h");
  EXPECT_EQ(last_toast(w.get()), "");
  EXPECT_EQ(cp.journal.log_lines().size(), lines);
  w->resize(1024, 700);
  w->show();
  QCoreApplication::processEvents();
  const std::vector<std::string> cut = fdtest::cut_widgets(summary->parentWidget());
  std::string all;
  for (const auto& c : cut) all += "\n  " + c;
  EXPECT_TRUE(cut.empty()) << all;
}

}  // namespace
}  // namespace frontdesk::hosting

#include "program/open_hosting.h"
#include "shell/main_window.h"

namespace frontdesk::hosting {
namespace {

TEST(OpenHostingAgain, TheSidebarButtonBringsBackAMinimisedAutomationWindow) {
  testkit::DeskWindow desk;
  shell::MainWindow* self = nullptr;
  // As the program's start wires the tile.
  shell::MainWindow& main = desk.build([&self](shell::MainWindowOptions& o) {
    o.actions["_open_hosting_window"] = [&self] { open_hosting_window(*self); };
  });
  self = &main;
  main.show();
  QWidget* tool = main.findChild<QWidget*>("tool__open_hosting_window");
  ASSERT_NE(tool, nullptr);
  QTest::mouseClick(tool, Qt::LeftButton);
  HostingWindow* page = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* h = qobject_cast<HostingWindow*>(top)) page = h;
  ASSERT_NE(page, nullptr);
  page->showMinimized();
  ASSERT_TRUE(page->isMinimized());
  QTest::mouseClick(tool, Qt::LeftButton);
  EXPECT_FALSE(page->isMinimized());
  EXPECT_TRUE(page->isVisible());
  delete page;
}

}  // namespace
}  // namespace frontdesk::hosting
