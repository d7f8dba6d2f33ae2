// The hosting page's columns and its account table at the window's least
// sizes and at its full size: the widths the page is laid out to, and what
// of a row stays in view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <future>

#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "hosting_page/account_table.h"
#include "hosting_page/hosting_window.h"
#include "testing/temp_dir.h"
#include "tests/hosting/scan_fakes.h"
#include "tests/hosting/session_fixture.h"

namespace fdtest {
namespace {

using frontdesk::hosting::HostingWindow;

class PageWidths : public ::testing::Test {
 protected:
  HostingRig rig;
  std::shared_ptr<TestController> ctl = std::make_shared<TestController>();
  std::unique_ptr<HostingWindow> win;
  std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
  bool running = false;

  void SetUp() override {
    qt_app();
    ctl->services = rig.services();
    win = std::make_unique<HostingWindow>(ctl->shared_coordinator());
    win->show_initial_mode();
  }
  void TearDown() override {
    if (running) release->set_value();
    ctl->_stop();
    EXPECT_TRUE(ctl->runner.stop_and_join(5));
  }
  void host(int windows) {
    ctl->accounts().clear();
    for (int i = 0; i < windows; ++i) {
      const std::string n = std::to_string(i + 1);
      ctl->add_account(AccountEntry{"甲" + n, "雷电模拟器-" + n, 100 + i, "甲" + n, "", ""});
      ctl->add_account(AccountEntry{"乙" + n, "雷电模拟器-" + n, 100 + i, "乙" + n, "", ""});
    }
  }
  void start() {
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> in = entered->get_future();
    std::shared_future<void> go = release->get_future().share();
    rig.scripts["all"] = [entered, go](FakeSession&) {
      entered->set_value();
      go.wait();
    };
    ASSERT_EQ(ctl->start_session(autopilot::Mode::all, true), std::optional<bool>(true));
    running = true;
    in.wait();
  }
  void show_at(QSize size) {
    win->setMinimumSize(std::min(win->minimumWidth(), size.width()), std::min(win->minimumHeight(), size.height()));
    win->resize(size);
    win->show();
    win->_tick();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  void shoot(const std::string& name) {
    win->grab().save(QString::fromStdString(testkit::picture_file(name + ".png")));
  }
};

// The side columns keep 300 and 288 px and the table's column takes the rest,
// never less than 430 px; a window narrower than the three (1062 px with the
// margins) cuts them at its edge and does not grow for them. The table
// scrolls only up and down: each bar is as wide as the table, and each row
// keeps its columns' least widths (4 + 112 + 78 + 104 px and the 146 px of
// its menu and button), so at the least window a row's button lies past the
// table's edge. 944 x 688 is the window on a 1024 x 768 screen.
TEST_F(PageWidths, TheColumnsKeepTheirWidthsAndTheRowsTheirs) {
  host(2);
  struct Case {
    QSize size;
    int table_column;
    bool pause_in_view;
    bool detail_in_view;
  };
  for (const Case& c : {Case{QSize(1280, 780), 648, true, true}, Case{QSize(1060, 620), 430, false, false},
                        Case{QSize(968, 720), 430, false, false}, Case{QSize(944, 688), 430, false, false}}) {
    show_at(c.size);
    SCOPED_TRACE(c.size.width());
    EXPECT_EQ(win->findChild<QWidget*>("preset_column")->width(), 300);
    QWidget* detail = win->findChild<QWidget*>("detail_column");
    EXPECT_EQ(detail->width(), 288);
    EXPECT_EQ(detail->mapTo(win.get(), QPoint(detail->width(), 0)).x() <= c.size.width() - 16, c.detail_in_view);
    EXPECT_EQ(win->findChild<QWidget*>("account_column")->width(), c.table_column);
    QScrollArea* table = win->account_table();
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    const int wide = table->viewport()->width();
    EXPECT_EQ(table->widget()->width(), wide);
    for (QWidget* bar : table->widget()->findChildren<QWidget*>("window_bar")) EXPECT_EQ(bar->width(), wide);
    const auto rows = table->widget()->findChildren<QFrame*>("account_row");
    ASSERT_EQ(rows.size(), 4);
    for (QFrame* frame : rows) {
      auto* row = dynamic_cast<frontdesk::hosting::ClipFrame*>(frame);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->width(), wide);
      EXPECT_EQ(row->content()->width(), std::max(wide, 444));
      QPushButton* pause = row->findChild<QPushButton*>("row_pause");
      const int right = pause->mapTo(row, QPoint(pause->width(), 0)).x();
      EXPECT_EQ(right <= row->width(), c.pause_in_view) << right << " of " << row->width();
    }
  }
  // The columns ask the window for no width of their own.
  EXPECT_LE(win->layout()->minimumSize().width(), 1060);
}

TEST_F(PageWidths, RendersAtTheLeastAndTheFullSizes) {
  for (int windows : {1, 2}) {
    host(windows);
    for (QSize size : {QSize(1060, 620), QSize(968, 720), QSize(944, 688), QSize(1280, 780)}) {
      show_at(size);
      shoot(std::to_string(windows) + "win_" + std::to_string(size.width()) + "x" + std::to_string(size.height()));
    }
    if (windows == 2) {
      start();
      for (QSize size : {QSize(1060, 620), QSize(968, 720), QSize(944, 688), QSize(1280, 780)}) {
        show_at(size);
        int running_rows = 0;
        for (auto& [key, row] : win->account_view().rows)
          running_rows += row.cells.at(2)->lines().at(0) == "● 正在执行";
        EXPECT_EQ(running_rows, 1);
        shoot("running_" + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      }
    }
  }
}

}  // namespace
}  // namespace fdtest
