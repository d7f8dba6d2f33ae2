// Every page and dialog of the program, built through the program's own
// openers, rendered offscreen at the default size and at 1024x700 into the
// build folder (shots/<size>/) for a person to look at. Each carries one
// structural check: no text is cut and no control reaches past its holder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "hosting/page_coordinator.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "hosting_dialogs/dialog_parts.h"
#include "hosting_dialogs/task_exceptions_dialog.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "shell/main_window.h"
#include "shell/settings_notice.h"
#include "testing/desk_window.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "tests/shell/layout_checks.h"
#include "ui_kit/kit.h"

namespace frontdesk::shell {
namespace {

using hosting::AccountScanDialog;
using hosting::WindowRecord;

struct Size {
  const char* name;
  QSize main;
  QSize hosting;
  // The screen the windows size themselves for; none: a 1920x1080 one.
  QSize screen;
  // The one control the automation window's run bar, narrower than its
  // widgets at this size, cuts: the last one packed gives way. None: none.
  const char* given_way = nullptr;
};
// A 1366x768 laptop at 150 %: the windows are placed in its device pixels
// and given back in logical ones. The main window wants 980 x 688, capped at
// 1330 x 688 device pixels, so 887 x 459, which its minimum height raises to
// 500; the automation window wants 1280 x 688, likewise 887 x 459, where its
// run bar is some 80 px short and 刷新状态 has what is left. Its own ctest
// entry also renders it with QT_SCALE_FACTOR=1.5. The automation window at
// the default size is the one a 1920x1080 screen opens.
constexpr QSize LAPTOP_150(1366, 768);
constexpr Size SIZES[] = {{"default", QSize(), QSize(1280, 780), QSize()},
                          {"1024x700", QSize(1024, 700), QSize(1024, 700), QSize()},
                          {"1366x768@150", QSize(887, 500), QSize(887, 459), LAPTOP_150, "\"刷新状态\""}};

void shoot(QWidget* w, const std::string& file) {
  QCoreApplication::processEvents();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  ASSERT_TRUE(w->grab().toImage().save(QString::fromStdString(file))) << file;
}

// `given_way`: a control that must be among the cut ones, and is the only one.
void expect_whole(QWidget* w, const std::string& what, const char* given_way = nullptr) {
  std::vector<std::string> cut = fdtest::cut_widgets(w);
  for (auto& t : fdtest::touching_widgets(w)) cut.push_back(std::move(t));
  if (given_way) {
    const auto it = std::find_if(cut.begin(), cut.end(),
                                 [&](const std::string& c) { return c.find(given_way) != std::string::npos; });
    EXPECT_NE(it, cut.end()) << what << ": " << given_way << " stands whole";
    if (it != cut.end()) cut.erase(it);
  }
  std::string all;
  for (const auto& c : cut) all += "\n  " + c;
  EXPECT_TRUE(cut.empty()) << what << ":" << all;
}

class WindowShots : public ::testing::TestWithParam<Size> {};

TEST_P(WindowShots, EveryPageAndDialogIsWholeAtThisSize) {
  fdtest::qt_app();
  const Size size = GetParam();
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const std::string dir = std::string("shots/") + size.name + (scale ? std::string("-x") + scale : "") + "/";
  testkit::DeskWindow desk;
  MainWindow& main = desk.build([size](MainWindowOptions& o) {
    o.screen_size = [size] {
      return size.screen.isValid() ? std::optional<QSize>(size.screen) : testkit::full_hd_screen();
    };
  });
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
    expect_whole(page, std::string(mode), mode == hosting::MODES[0] ? size.given_way : nullptr);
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

  AccountScanDialog* scan = page->_open_account_scan_dialog(WindowRecord{7, "MuMu模拟器12-1", 540, 960, ""});
  ASSERT_NE(scan, nullptr);
  shoot(scan, dir + "dialog_account_scan.png");
  expect_whole(scan, "扫描账号");
  scan->close();

  // The dialog of an identified account (the opener asks for a read id first).
  hosting::HostedEntry known;
  known.entry.hwnd = 7;
  known.entry.title = "MuMu模拟器12-1";
  known.game_account_id = "12345678";
  auto* exceptions = new hosting::TaskExceptionsDialog(
      hosting::DialogParts::of({page->shared_controller(), page->coordinator().page_parts()}).exceptions, page, known,
      "12345678", "MuMu模拟器12-1");
  ui_kit::show_dialog(exceptions);
  shoot(exceptions, dir + "dialog_task_exceptions.png");
  expect_whole(exceptions, "托管例外");
  exceptions->close();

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

// The check behind every shot: controls that touch or overlap are found,
// except the segments of one segmented control, which may share a border.
TEST(LayoutChecks, TouchingControlsAreFoundOutsideASegmentedControlOnly) {
  fdtest::qt_app();
  QWidget root;
  root.resize(600, 120);
  auto button = [](QWidget* parent, const char* text, int x, int y) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setGeometry(x, y, 60, 30);
    return b;
  };
  auto segmented = [&](int x, int y) {
    auto* holder = new QWidget(&root);
    holder->setProperty("segmented", true);
    holder->setGeometry(x, y, 120, 30);
    return holder;
  };
  button(&root, "甲", 0, 0);
  button(&root, "乙", 60, 0);
  QWidget* flush = segmented(200, 0);
  button(flush, "丙", 0, 0);
  button(flush, "丁", 60, 0);
  button(&root, "戊", 320, 0);
  QWidget* squeezed = segmented(0, 60);
  button(squeezed, "己", 0, 0);
  button(squeezed, "庚", 50, 0);
  root.show();
  QCoreApplication::processEvents();
  const std::vector<std::string> found = fdtest::touching_widgets(&root);
  auto reported = [&](const char* a, const char* b, const char* how) {
    return std::any_of(found.begin(), found.end(), [&](const std::string& f) {
      return f.find(std::string("\"") + a + "\"") != std::string::npos &&
             f.find(std::string("\"") + b + "\"") != std::string::npos && f.find(how) != std::string::npos;
    });
  };
  EXPECT_TRUE(reported("甲", "乙", "touch"));
  EXPECT_FALSE(reported("丙", "丁", "touch"));
  EXPECT_TRUE(reported("丁", "戊", "touch"));
  EXPECT_TRUE(reported("己", "庚", "overlap"));
  EXPECT_EQ(found.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowShots, ::testing::ValuesIn(SIZES), [](const auto& info) {
  const std::string name = info.param.name;
  return std::string(name == "default" ? "Default" : name == "1024x700" ? "Small" : "Laptop150");
});

}  // namespace
}  // namespace frontdesk::shell
