// The shop purchase task as the user reaches it: the automation window the
// main window opens puts the merchant runner behind the shop task, and the
// task's name opens the settings dialog, whose save reaches the presets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "autopilot/chore_runners.h"
#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "market_runner_form/shop_form.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::hosting {
namespace {

TEST(ShopBuyTask, TheOpenedWindowInstallsTheRunnerAndEditsTheSettings) {
  fdtest::qt_app();
  const autopilot::MerchantLink before = autopilot::set_merchant_link({});
  testkit::DeskWindow desk;
  shell::MainWindow& main = desk.build();
  HostingWindow* w = open_hosting_window(main);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(autopilot::merchant_link());
  EXPECT_EQ(w->switch_notes().at("shopbuy")->text(), "高迁 · 仅免费");

  QTest::mouseClick(w->switch_name("shopbuy"), Qt::LeftButton);
  market_runner_form::ShopSettingsDialog* dlg = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<market_runner_form::ShopSettingsDialog*>(top); d && d->isVisible()) dlg = d;
  ASSERT_NE(dlg, nullptr);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg->grab().toImage().save(QString::fromStdString(testkit::picture_file("shopbuy_dialog_program.png"))));
  // The save's line is written once the note shows the new options.
  std::string note_at_line;
  w->coordinator().page_parts().journal.before_write = [&](std::string_view, std::string_view msg) {
    if (msg.starts_with("游荡刷高迁设置已保存")) note_at_line = w->switch_notes().at("shopbuy")->text().toStdString();
  };
  QTest::mouseClick(dlg->tier_button(200), Qt::LeftButton);
  QTest::mouseClick(dlg->var_exp(), Qt::LeftButton);
  QTest::mouseClick(dlg->findChild<QPushButton*>("shopbuy_save"), Qt::LeftButton);
  EXPECT_EQ(w->switch_notes().at("shopbuy")->text(), "高迁+统帅 · ≤200钻");
  EXPECT_EQ(note_at_line, "高迁+统帅 · ≤200钻");
  w->coordinator().page_parts().journal.before_write = {};
  ASSERT_FALSE(main.settings.hosting_presets.empty());
  EXPECT_EQ(main.settings.hosting_presets[0]["shopbuy_config"]["diamond_refresh_tier"], 200);
  EXPECT_EQ(main.settings.hosting_presets[0]["shopbuy_config"]["buy_commander_exp"], true);
  delete w;
  autopilot::set_merchant_link(before);
}

}  // namespace
}  // namespace frontdesk::hosting
