// The kit's message boxes, link label, header glyph colour, duration text
// and the on-screen check of a shown window.
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>

#include "kit_app.h"
#include "testing/modal_boxes.h"
#include "testing/temp_dir.h"
#include "ui_kit/kit.h"

namespace {

using kittest::app;

TEST(UiKit, MessageBoxesWaitForTheUserAndCarryTheirTextsAndOwner) {
  app();
  QWidget owner;
  owner.show();
  struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
  } seen;
  bool returned_before_close = false;
  bool closing = false;
  auto answer = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    seen = {box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
    closing = true;
    box->button(QMessageBox::Ok)->click();
    return true;
  };
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!closing) answer();
  });
  watch.start(5);
  ui_kit::messagebox::showwarning("提示", "请先停止挖矿，再更换窗口。", &owner);
  returned_before_close = !closing;
  EXPECT_FALSE(returned_before_close) << "the box returned before the user closed it";
  EXPECT_EQ(seen.title, "提示");
  EXPECT_EQ(seen.text, "请先停止挖矿，再更换窗口。");
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.parent, &owner);
  closing = false;
  ui_kit::messagebox::showinfo("提示", "已保存", nullptr);
  EXPECT_TRUE(closing);
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.parent, nullptr);
}

// The question holds its caller until answered: yes is true; no, or the box
// closed by Escape, is false.
TEST(UiKit, TheQuestionWaitsForItsAnswer) {
  app();
  QWidget owner;
  owner.show();
  {
    testkit::ModalBoxes boxes{QMessageBox::Yes, QMessageBox::No};
    EXPECT_TRUE(ui_kit::messagebox::askyesno("未设快捷键", "仍然保存吗？", &owner));
    EXPECT_FALSE(ui_kit::messagebox::askyesno("未设快捷键", "仍然保存吗？", &owner));
    const auto asked = boxes.take();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "未设快捷键");
    EXPECT_EQ(asked[0].text, "仍然保存吗？");
    EXPECT_EQ(asked[0].icon, QMessageBox::Question);
    EXPECT_EQ(asked[0].parent, &owner);
  }
  // Its buttons read 是 and 否; Escape answers no.
  QString yes, no;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    yes = box->button(QMessageBox::Yes)->text();
    no = box->button(QMessageBox::No)->text();
    box->grab().save(QString::fromStdString(testkit::picture_file("kit_question.png")));
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_FALSE(ui_kit::messagebox::askyesno("确认", "循环次数 300 较大,会生成很长的宏,确定?", &owner));
  EXPECT_EQ(yes, "是");
  EXPECT_EQ(no, "否");
}

TEST(UiKit, ALinkLabelRunsItsCommandOnAClickAndWrapsAtItsLength) {
  app();
  QWidget host;
  int clicks = 0;
  ui_kit::LinkOptions o;
  o.font_size = 11;
  o.tooltip = "点击配置该窗口/多号的独立采矿参数";
  o.wraplength = 120;
  ui_kit::LinkLabel* link = ui_kit::link_label(
      &host, "跟随默认 · 3个号(其中1个单独设置)", [&] { ++clicks; }, o);
  EXPECT_EQ(link->parentWidget(), &host);
  EXPECT_EQ(link->toolTip(), o.tooltip);
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(link->wordWrap());
  EXPECT_LE(link->sizeHint().width(), 120) << "a long text asks no more than its wrap length";
  link->resize(link->sizeHint());
  host.show();
  QTest::mouseClick(link, Qt::LeftButton);
  QTest::mouseClick(link, Qt::RightButton);
  EXPECT_EQ(clicks, 1) << "a left click runs the command, another button does not";
  link->setText("独立 · 肉 · 6级");
  EXPECT_EQ(link->text(), "独立 · 肉 · 6级");
  link->set_wraplength(0);
  EXPECT_FALSE(link->wordWrap());
  EXPECT_EQ(link->wraplength(), 0);
}

TEST(UiKit, TheHeaderGlyphTakesTheColourGiven) {
  app();
  QWidget owner;
  QDialog* plain = ui_kit::dialog(&owner, "t", 300, 200);
  ui_kit::header(plain, "选择挖矿窗口", "勾选", "⛏");
  QDialog* coloured = ui_kit::dialog(&owner, "t", 300, 200);
  ui_kit::header(coloured, "选择巨兽窗口", "勾选", "⚔", "#2fa0c8");
  auto glyph = [](QDialog* d) { return d->findChild<QLabel*>("kitHeaderGlyph"); };
  ASSERT_NE(glyph(plain), nullptr);
  ASSERT_NE(glyph(coloured), nullptr);
  EXPECT_TRUE(glyph(coloured)->styleSheet().contains("#2fa0c8")) << glyph(coloured)->styleSheet().toStdString();
  EXPECT_FALSE(glyph(plain)->styleSheet().contains("#2fa0c8"));
  delete plain;
  delete coloured;
}

TEST(UiKit, DurationText) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"},       {59.9, "00:00:59"}, {60, "00:01:00"},  {3725.9, "01:02:05"},
               {360000, "100:00:00"}, {-5, "00:00:00"},   {NAN, "00:00:00"}, {INFINITY, "00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(ui_kit::format_duration(c.seconds), c.text) << c.seconds;
}

TEST(UiKit, AWindowOffEveryScreenIsBroughtBackOnOne) {
  app();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  QWidget far;
  far.resize(300, 200);
  far.show();
  far.move(area.right() + 5000, area.bottom() + 5000);
  ui_kit::_ensure_visible(&far);
  EXPECT_TRUE(area.intersects(far.frameGeometry())) << far.x() << "," << far.y();
  // A window already on screen stays where it is.
  const QPoint inside(area.left() + 10, area.top() + 10);
  far.move(inside);
  ui_kit::_ensure_visible(&far);
  EXPECT_EQ(far.pos(), inside);
  // A hidden window is left alone.
  QWidget hidden;
  hidden.move(area.right() + 5000, 0);
  ui_kit::_ensure_visible(&hidden);
  EXPECT_EQ(hidden.pos(), QPoint(area.right() + 5000, 0));
}

// A window is made transient for its owner's window only while that is
// viewable; with the owner hidden, minimised or absent it is an ordinary
// top-level window, owned all the same, and stays so when the owner shows.
TEST(UiKit, AWindowIsTransientForItsOwnerOnlyWhileTheOwnerIsViewable) {
  app();
  for (const char* state : {"shown", "hidden", "minimised", "no owner"}) {
    SCOPED_TRACE(state);
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    if (std::string(state) == "hidden") owner.hide();
    if (std::string(state) == "minimised") owner.showMinimized();
    QApplication::processEvents();
    const bool viewable = std::string(state) == "shown";
    auto* win = new QWidget(&owner, Qt::Window);
    win->hide();
    ui_kit::transient_while_viewable(win, std::string(state) == "no owner" ? nullptr : &owner);
    win->show();
    QApplication::processEvents();
    ASSERT_NE(win->windowHandle(), nullptr);
    EXPECT_EQ(win->windowHandle()->transientParent(), viewable ? owner.windowHandle() : nullptr);
    EXPECT_EQ(win->parentWidget(), &owner);
    owner.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(win->windowHandle()->transientParent(), viewable ? owner.windowHandle() : nullptr);
  }
}

}  // namespace
