#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

#include "kit_app.h"
#include "ui_kit/kit.h"
#include "ui_kit/spinner.h"

namespace {

using kittest::app;

TEST(Spinner, ShowsItsSuffixWhileStartedAndOutlivesNothing) {
  app();
  auto label = std::make_unique<QLabel>();
  auto* s = new ui_kit::Spinner(label.get(), " 处理中…");
  s->start();
  EXPECT_TRUE(s->running());
  EXPECT_TRUE(label->text().endsWith(" 处理中…"));
  s->suffix = " 正在读取…";
  EXPECT_TRUE(s->frame_text().endsWith(" 正在读取…"));
  s->stop();
  EXPECT_FALSE(s->running());
  label.reset();  // takes the spinner with it
}

TEST(Buttons, KindChangesTheLookInPlace) {
  app();
  QWidget w;
  QPushButton* b = ui_kit::button(&w, "扫描子账号", {}, "secondary", 114);
  ui_kit::set_button_kind(b, "danger");
  EXPECT_EQ(b->property("kind").toString(), "danger");
  EXPECT_TRUE(b->styleSheet().contains(QString::fromStdString(ui_kit::palette_value("DANGER", "#c4392f"))));
  ui_kit::set_button_kind(b, "secondary");
  EXPECT_EQ(b->property("kind").toString(), "secondary");
}

}  // namespace
