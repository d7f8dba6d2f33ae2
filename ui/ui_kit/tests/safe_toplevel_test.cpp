#include "ui_kit/safe_toplevel.h"

#include <filesystem>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "kit_app.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"

namespace {

using kittest::app;
using ui_kit::SafeToplevel;

void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(SafeToplevel, IsAToplevelOwnedByItsMaster) {
  app();
  QPointer<SafeToplevel> win;
  {
    QWidget master;
    win = new SafeToplevel(&master);
    EXPECT_TRUE(win->isWindow());
    EXPECT_EQ(win->parentWidget(), &master);
  }
  EXPECT_TRUE(win.isNull());
}

TEST(SafeToplevel, CloseRequestGoesToTheHandlerAndKeepsTheWindow) {
  app();
  QWidget master;
  QPointer<SafeToplevel> win = new SafeToplevel(&master);
  int asked = 0;
  win->set_close_handler([&] {
    ++asked;
    win->hide();
  });
  win->show();
  EXPECT_FALSE(win->close());
  run_deferred_deletes();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(SafeToplevel::alive(win));
  EXPECT_FALSE(win->isVisible());
}

TEST(SafeToplevel, CloseWithoutHandlerDestroysAndDestroyTwiceIsHarmless) {
  app();
  QWidget master;
  QPointer<SafeToplevel> win = new SafeToplevel(&master);
  win->show();
  win->close();
  EXPECT_FALSE(win->exists());
  EXPECT_FALSE(SafeToplevel::alive(win));
  win->destroy();
  win->close();
  run_deferred_deletes();
  EXPECT_TRUE(win.isNull());
}

TEST(SafeToplevel, DestroyDropsTheCloseHandler) {
  app();
  QWidget master;
  QPointer<SafeToplevel> win = new SafeToplevel(&master);
  int asked = 0;
  win->set_close_handler([&] { ++asked; });
  win->destroy();
  win->close();
  EXPECT_EQ(asked, 0);
  run_deferred_deletes();
}

TEST(SafeToplevel, GetsTheLookOnceWhetherShownPlainOrRevealed) {
  app();
  int icons = 0;
  ui_kit::set_hooks({}, [&](QWidget*) { ++icons; });
  QWidget master;
  auto* plain = new SafeToplevel(&master);
  plain->show();
  plain->hide();
  plain->show();
  EXPECT_EQ(icons, 1);
  auto* revealed = new SafeToplevel(&master);
  ui_kit::reveal_atomically(revealed, {}, {});
  EXPECT_EQ(icons, 2);
  ui_kit::set_hooks({}, {});
}

TEST(SafeToplevel, ResizableFixesOnlyTheSidesAsked) {
  app();
  QWidget master;
  SafeToplevel win(&master);
  win.setMinimumSize(400, 300);
  win.resize(600, 500);
  win.set_resizable(false, true);
  EXPECT_EQ(win.minimumWidth(), 600);
  EXPECT_EQ(win.maximumWidth(), 600);
  EXPECT_EQ(win.minimumHeight(), 300);
  EXPECT_EQ(win.maximumHeight(), QWIDGETSIZE_MAX);
  win.set_resizable(true, true);
  EXPECT_EQ(win.maximumWidth(), QWIDGETSIZE_MAX);
}

TEST(SafeToplevelShots, RendersToAPng) {
  app();
  QWidget master;
  auto* win = new SafeToplevel(&master);
  win->setWindowTitle("自动化");
  win->resize(720, 240);
  auto* strip = new ui_kit::StatusStrip(
      win, {{"state", "洗炼状态"}, {"rolls", "洗炼 / 替换"}, {"stones", "洗炼石消耗"}, {"best", "最佳单次"}});
  strip->update(
      {{"未开始", "点击「开始」", "#7f899a"}, {"0 / 0", "", "#f5f7fb"}, {"0", "", "#f5f7fb"}, {"—", "", "#f5f7fb"}},
      false);
  auto* body = new QLabel("窗口内容", win);
  body->setStyleSheet("color:#b2bac8;");
  win->layout()->addWidget(body);
  win->show();
  std::filesystem::create_directories("shots");
  ASSERT_TRUE(win->grab().toImage().save("shots/kit_safe_toplevel.png"));
}

}  // namespace
