// Every page and dialog of the program, built through the program's own
// openers, rendered offscreen at the default size and at 1024x700 into the
// build folder (shots/<size>/) for a person to look at. Each carries one
// structural check: no text is cut and no control reaches past its holder.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "shell/main_window.h"
#include "shell/settings_notice.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "tests/shell/layout_checks.h"
#include "ui_kit/kit.h"

namespace frontdesk::shell {
namespace {

struct Size {
  const char* name;
  QSize main;
  QSize hosting;
};
constexpr Size SIZES[] = {{"default", QSize(), QSize()}, {"1024x700", QSize(1024, 700), QSize(1024, 700)}};

void shoot(QWidget* w, const std::string& file) {
  QCoreApplication::processEvents();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  ASSERT_TRUE(w->grab().toImage().save(QString::fromStdString(file))) << file;
}

void expect_whole(QWidget* w, const std::string& what) {
  const std::vector<std::string> cut = fdtest::cut_widgets(w);
  std::string all;
  for (const auto& c : cut) all += "\n  " + c;
  EXPECT_TRUE(cut.empty()) << what << ":" << all;
}

class WindowShots : public ::testing::TestWithParam<Size> {};

TEST_P(WindowShots, EveryPageAndDialogIsWholeAtThisSize) {
  fdtest::qt_app();
  const Size size = GetParam();
  const std::string dir = std::string("shots/") + size.name + "/";
  testkit::TempDir data;
  fdtest::ManualScheduler sched;
  MainWindowOptions o;
  o.folders = {data / "settings.json", data.path(), data / "assets", data / "logs"};
  o.scheduler = &sched;
  o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
  MainWindow main(std::move(o));
  main.resize(size.main.isValid() ? size.main : main.want_size());
  main.show();
  for (std::string_view page : {PAGE_FUNC, PAGE_LOGS, PAGE_SETTINGS}) {
    main.switch_tab(page);
    shoot(&main, dir + "main_" + std::string(page) + ".png");
    expect_whole(&main, std::string(page));
  }
  main.switch_tab(PAGE_FUNC);
  main.win_menu()->showPopup();
  QWidget* popup = main.win_menu()->view()->window();
  shoot(popup, dir + "main_window_menu.png");
  main.win_menu()->hidePopup();

  hosting::HostingWindow* page = hosting::open_hosting_window(main);
  ASSERT_NE(page, nullptr);
  if (size.hosting.isValid()) page->resize(size.hosting);
  // The detail column never lies over the account column's button.
  {
    QCoreApplication::processEvents();
    QWidget* detail = page->findChild<QWidget*>("detail_column");
    QWidget* accounts = page->findChild<QWidget*>("account_column");
    QWidget* button = page->btn_refresh_accounts();
    ASSERT_TRUE(detail && accounts && button);
    const QRect b(button->mapTo(page, QPoint(0, 0)), button->size());
    const QRect d(detail->mapTo(page, QPoint(0, 0)), detail->size());
    const QRect a(accounts->mapTo(page, QPoint(0, 0)), accounts->size());
    EXPECT_FALSE(b.intersects(d)) << size.name;
    EXPECT_TRUE(a.contains(b)) << size.name;
  }
  for (std::string_view mode : hosting::MODES) {
    page->_switch_mode(mode);
    shoot(page, dir + "hosting_" + std::string(mode) + ".png");
    expect_whole(page, std::string(mode));
  }
  page->_switch_mode(hosting::MODES[0]);
  page->_popup_call_menu(page->switch_name("call"));
  shoot(page->last_menu(), dir + "menu_call.png");
  page->last_menu()->close();
  page->_popup_intel_menu(page->switch_name("intel"));
  shoot(page->last_menu(), dir + "menu_intel.png");
  page->last_menu()->close();
  page->_popup_train_menu_at(page->switch_name("train"));
  shoot(page->last_menu(), dir + "menu_train.png");
  page->last_menu()->close();

  QWidget* autojoin = page->_open_autojoin_settings();
  ASSERT_NE(autojoin, nullptr);
  shoot(autojoin, dir + "dialog_autojoin.png");
  expect_whole(autojoin, "自动加入集结设置");
  autojoin->close();

  page->_refresh_account_list();
  QDialog* choice = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && !qobject_cast<QMessageBox*>(d)) choice = d;
  ASSERT_NE(choice, nullptr);
  shoot(choice, dir + "dialog_window_choice.png");
  expect_whole(choice, "选择模拟器窗口");
  choice->close();

  page->_delete_active_preset();
  ASSERT_NE(page->last_message_box(), nullptr);
  shoot(page->last_message_box(), dir + "dialog_delete_preset.png");
  expect_whole(page->last_message_box(), "删除配置方案");
  page->last_message_box()->findChild<QPushButton*>("kitConfirmNo")->click();

  QMessageBox* notice =
      tell_settings_problem(&main, "设置文件无法读取，已另存为 settings.json.bad-20261227-101010，本次使用默认设置");
  shoot(notice, dir + "dialog_settings_notice.png");
  expect_whole(notice, "设置文件");
  notice->close();

  ui_kit::toast(page, "已新建配置方案「白天」", "ok");
  shoot(page, dir + "hosting_toast.png");
  delete page;
  QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowShots, ::testing::ValuesIn(SIZES), [](const auto& info) {
  return std::string(info.param.name == std::string("default") ? "Default" : "Small");
});

}  // namespace
}  // namespace frontdesk::shell
