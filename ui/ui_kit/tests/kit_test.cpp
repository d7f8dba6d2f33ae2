#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "kit_app.h"
#include "testing/own_process.h"
#include "ui_kit/kit.h"
#include "ui_kit/scheduler.h"

namespace {

using kittest::app;

TEST(UiKit, FontCacheGivesOneFontPerKey) {
  app();
  QWidget w;
  // The cache lives as long as the process: keys no run of a test has asked for.
  static int runs = 0;
  const QString family = QString("Font Cache Test %1").arg(++runs);
  std::size_t before = ui_kit::cached_font_count();
  QFont a = ui_kit::cached_font(&w, family, 13, "bold");
  QFont b = ui_kit::cached_font(nullptr, family, 13, "bold");
  EXPECT_EQ(a, b);
  EXPECT_EQ(ui_kit::cached_font_count(), before + 1);
  QFont c = ui_kit::cached_font(&w, family, 13, "normal");
  EXPECT_FALSE(c.bold());
  EXPECT_EQ(ui_kit::cached_font_count(), before + 2);
}

// Run by hand or by a plain ctest, with no suppressions given: the fonts'
// library keeps what it read for the process's life, and the program's end
// says nothing of it (the test programs carry tools/lsan.supp).
TEST(UiKit, ARunGivenNoSuppressionsEndsCleanOnceTheFontsAreRead) {
  if (!testkit::in_a_process_of_its_own({{"LSAN_OPTIONS", std::nullopt}, {"ASAN_OPTIONS", std::nullopt}})) return;
  app();
  QLabel label(QString::fromUtf8("每日任务 Daily 123"));
  label.setFont(ui_kit::cached_font(&label, "Noto Sans CJK SC", 14, "bold"));
  label.show();
  EXPECT_FALSE(label.grab().isNull());
}

TEST(UiKit, FreezeRedrawReleasesWhenAnExceptionPasses) {
  app();
  QWidget w;
  try {
    ui_kit::FreezeRedraw guard(&w);
    EXPECT_FALSE(w.updatesEnabled());
    throw std::runtime_error("builder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(w.updatesEnabled());
}

// The glass hook runs once more on the shown window: acrylic takes only there.
TEST(UiKit, RevealPreparesWhileHiddenThenShowsAndAppliesHooks) {
  app();
  QWidget w;
  std::vector<std::string> steps;
  ui_kit::set_hooks([&](QWidget*) { steps.push_back(w.isVisible() ? "glass-visible" : "glass-hidden"); },
                    [&](QWidget*) { steps.push_back("icon"); });
  bool shown = ui_kit::reveal_atomically(
      &w, [&] { steps.push_back(w.isVisible() ? "prepare-visible" : "prepare-hidden"); },
      [&] { steps.push_back(w.isVisible() ? "after-visible" : "after-hidden"); });
  ui_kit::set_hooks({}, {});
  EXPECT_TRUE(shown);
  EXPECT_EQ(steps,
            (std::vector<std::string>{"prepare-hidden", "icon", "glass-hidden", "glass-visible", "after-visible"}));
}

// A reveal whose placement throws: recorded once under the caller's words,
// and the window shown all the same at (40, 40), resized only to a real
// wanted size, without the look's hooks.
TEST(UiKit, AFailedRevealIsRecordedAndTheWindowIsShownPlainly) {
  app();
  struct Case {
    QSize want, size;
  };
  for (const Case& c : {Case{{500, 400}, {500, 400}}, Case{{1, 400}, {320, 240}}, Case{{400, 1}, {320, 240}},
                        Case{{0, 0}, {320, 240}}, Case{{2, 2}, {2, 2}}}) {
    const std::string at = std::to_string(c.want.width()) + "x" + std::to_string(c.want.height());
    QWidget w;
    w.resize(320, 240);
    std::vector<std::string> recorded;
    int hooked = 0;
    ui_kit::set_hooks([&](QWidget*) { ++hooked; }, {});
    ui_kit::set_error_recorder([&](std::string_view doing, std::exception_ptr) { recorded.emplace_back(doing); });
    const bool shown = ui_kit::reveal_or_show_plainly(
        &w, c.want, [] { throw std::runtime_error("no screen"); }, {}, "test window reveal");
    ui_kit::set_error_recorder({});
    ui_kit::set_hooks({}, {});
    EXPECT_TRUE(shown) << at;
    EXPECT_TRUE(w.isVisible()) << at;
    EXPECT_EQ(w.pos(), QPoint(40, 40)) << at;
    EXPECT_EQ(w.size(), c.size) << at;
    EXPECT_EQ(hooked, 0) << at;
    EXPECT_EQ(recorded, std::vector<std::string>{"test window reveal"}) << at;
  }
  // A reveal that goes well records nothing and leaves the place alone.
  QWidget w;
  w.move(200, 150);
  std::vector<std::string> recorded;
  ui_kit::set_error_recorder([&](std::string_view doing, std::exception_ptr) { recorded.emplace_back(doing); });
  EXPECT_TRUE(ui_kit::reveal_or_show_plainly(&w, {500, 400}, {}, {}, "test window reveal"));
  ui_kit::set_error_recorder({});
  EXPECT_TRUE(recorded.empty());
  EXPECT_NE(w.pos(), QPoint(40, 40));
  // A modal dialog keeps its grab when its reveal goes well, and takes none
  // when the window is shown plainly.
  for (const bool fails : {false, true}) {
    QWidget owner;
    owner.show();
    QDialog dialog(&owner);
    dialog.setWindowModality(Qt::WindowModal);
    ui_kit::set_error_recorder([](std::string_view, std::exception_ptr) {});
    std::function<void()> place;
    if (fails) place = [] { throw std::runtime_error("no screen"); };
    EXPECT_TRUE(ui_kit::reveal_or_show_plainly(&dialog, {300, 200}, place, {}, "test dialog reveal"));
    ui_kit::set_error_recorder({});
    EXPECT_EQ(dialog.windowModality(), fails ? Qt::NonModal : Qt::WindowModal) << fails;
    EXPECT_EQ(QApplication::activeModalWidget() == &dialog, !fails) << fails;
    dialog.hide();
  }
}

// Timers kept until the test runs them.
struct HeldTimers final : ui_kit::Scheduler {
  std::vector<std::pair<int, std::function<void()>>> held;
  TimerId after(int ms, std::function<void()> fn) override {
    held.emplace_back(ms, std::move(fn));
    return held.size();
  }
  void cancel(TimerId) override {}
  bool on_ui_thread() const override { return true; }
};

TEST(UiKit, AModalDialogOffEveryScreenIsBroughtBack300MsAfterItsReveal) {
  app();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  HeldTimers timers;
  ui_kit::set_reveal_scheduler(&timers);
  QWidget owner;
  QPointer<QDialog> modal = ui_kit::dialog(&owner, "t", 300, 200, false, true);
  ui_kit::show_dialog(modal);
  ASSERT_EQ(timers.held.size(), 1u);
  EXPECT_EQ(timers.held[0].first, 300);
  modal->move(area.right() + 5000, area.bottom() + 5000);
  timers.held[0].second();
  EXPECT_TRUE(area.intersects(modal->frameGeometry())) << modal->x() << "," << modal->y();
  // Gone before its check: the check does nothing.
  ui_kit::show_dialog(modal);
  delete modal.data();
  timers.held.back().second();
  // A dialog that is not modal gets no check.
  timers.held.clear();
  QDialog* plain = ui_kit::dialog(&owner, "t", 300, 200, false, false);
  ui_kit::show_dialog(plain);
  EXPECT_TRUE(plain->isVisible());
  EXPECT_TRUE(timers.held.empty());
  ui_kit::set_reveal_scheduler(nullptr);
}

TEST(UiKit, ModalDialogIsApplicationModal) {
  app();
  QWidget owner;
  QDialog* dlg = ui_kit::dialog(&owner, "t", 300, 200, false, true);
  EXPECT_EQ(dlg->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(dlg->size(), QSize(300, 200));
  delete dlg;
}

TEST(UiKit, ButtonRunsItsCommandAndStandsInTheFooter) {
  app();
  QWidget owner;
  QDialog* dlg = ui_kit::dialog(&owner, "t", 300, 200);
  QWidget* bar = ui_kit::footer(dlg);
  int runs = 0;
  QPushButton* ok = ui_kit::button(
      bar, "确定", [&] { ++runs; }, "primary");
  ok->click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ok->parentWidget(), bar);
  EXPECT_EQ(ok->property("kind").toString(), "primary");
  delete dlg;
}

// Return in a kit dialog presses none of its buttons, whether the kit made
// them before or after the dialog was shown; a button still answers Space.
TEST(UiKit, ReturnInAKitDialogPressesNoButton) {
  app();
  QWidget owner;
  QDialog* dlg = ui_kit::dialog(&owner, "t", 300, 200);
  QPointer<QDialog> held(dlg);
  auto* field = new QLineEdit(dlg);
  dlg->layout()->addWidget(field);
  QWidget* bar = ui_kit::footer(dlg);
  std::vector<std::string> pressed;
  ui_kit::button(bar, "取消", [&] { pressed.push_back("取消"); });
  auto* plain = new QPushButton("浏览", bar);
  QObject::connect(plain, &QPushButton::clicked, [&] { pressed.push_back("浏览"); });
  ui_kit::button(
      bar, "保存", [&] { pressed.push_back("保存"); }, "primary");
  ui_kit::show_dialog(dlg);
  QPushButton* late = ui_kit::button(bar, "后加", [&] { pressed.push_back("后加"); });
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
  late->setFocus();
  QTest::keyClick(late, Qt::Key_Return);
  EXPECT_TRUE(pressed.empty()) << pressed.front();
  EXPECT_TRUE(held && held->isVisible());
  QTest::keyClick(late, Qt::Key_Space);
  EXPECT_EQ(pressed, std::vector<std::string>{"后加"});
  // Outside a kit dialog a button keeps Qt's own ways.
  QDialog other;
  QPushButton* own = ui_kit::button(&other, "确定", {});
  EXPECT_TRUE(own->autoDefault());
  delete dlg;
}

TEST(UiKit, ConfigureReplacesAndAddsValues) {
  ui_kit::configure({{"ACCENT", "#111111"}, {"CARD", "#222222"}});
  ui_kit::configure({{"ACCENT", "#333333"}});
  EXPECT_EQ(ui_kit::palette_value("ACCENT", "#000000"), "#333333");
  EXPECT_EQ(ui_kit::palette_value("CARD", "#000000"), "#222222");
  EXPECT_EQ(ui_kit::palette_value("NOPE", "#abcdef"), "#abcdef");
}

}  // namespace
