#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "kit_app.h"
#include "ui_kit/kit.h"

namespace {

using kittest::app;

TEST(UiKit, FontCacheGivesOneFontPerKey) {
  app();
  QWidget w;
  std::size_t before = ui_kit::cached_font_count();
  QFont a = ui_kit::cached_font(&w, "Noto Sans", 13, "bold");
  QFont b = ui_kit::cached_font(nullptr, "Noto Sans", 13, "bold");
  EXPECT_EQ(a, b);
  EXPECT_EQ(ui_kit::cached_font_count(), before + 1);
  QFont c = ui_kit::cached_font(&w, "Noto Sans", 13, "normal");
  EXPECT_FALSE(c.bold());
  EXPECT_EQ(ui_kit::cached_font_count(), before + 2);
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

TEST(UiKit, RevealPreparesWhileHiddenThenShowsAndAppliesHooks) {
  app();
  QWidget w;
  std::vector<std::string> steps;
  ui_kit::set_hooks([&](QWidget*) { steps.push_back("glass"); }, [&](QWidget*) { steps.push_back("icon"); });
  bool shown = ui_kit::reveal_atomically(
      &w, [&] { steps.push_back(w.isVisible() ? "prepare-visible" : "prepare-hidden"); },
      [&] { steps.push_back(w.isVisible() ? "after-visible" : "after-hidden"); });
  ui_kit::set_hooks({}, {});
  EXPECT_TRUE(shown);
  EXPECT_EQ(steps, (std::vector<std::string>{"prepare-hidden", "icon", "glass", "after-visible"}));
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

TEST(UiKit, ConfigureReplacesAndAddsValues) {
  ui_kit::configure({{"ACCENT", "#111111"}, {"CARD", "#222222"}});
  ui_kit::configure({{"ACCENT", "#333333"}});
  EXPECT_EQ(ui_kit::palette_value("ACCENT", "#000000"), "#333333");
  EXPECT_EQ(ui_kit::palette_value("CARD", "#000000"), "#222222");
  EXPECT_EQ(ui_kit::palette_value("NOPE", "#abcdef"), "#abcdef");
}

}  // namespace
