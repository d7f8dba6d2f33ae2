// A titled section of a page: its caption, then a glass card the caller fills.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "look/palette.h"
#include "look/widget_helpers.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::look {
namespace {

TEST(Section, ACaptionEightPixelsDownThenAPackedGlassCardForTheCaller) {
  fdtest::qt_app();
  QWidget page;
  page.resize(360, 500);
  auto* before = new QFrame(&page);
  before->setFixedHeight(30);
  pack(&page, before, 0, 0, 0, 0);
  QFrame* card = add_section(&page, "外观");
  ASSERT_NE(card, nullptr);
  card->setMinimumHeight(40);
  auto* after = new QFrame(&page);
  after->setFixedHeight(10);
  pack(&page, after, 0, 0, 0, 0);
  qobject_cast<QVBoxLayout*>(page.layout())->addStretch(1);
  page.show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();

  QLabel* caption = nullptr;
  for (QLabel* l : page.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (l->text() == "外观") caption = l;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->y(), 30 + 8) << "the top gap is 8";
  EXPECT_EQ(option(caption, "text_color").toStdString(), P().TXT_MUTED);
  EXPECT_TRUE(caption->font().bold());
  EXPECT_EQ(caption->font(), ui_font(13, true));

  EXPECT_EQ(card->parentWidget(), &page);
  EXPECT_GT(card->y(), caption->geometry().bottom()) << "the card is under its caption";
  EXPECT_EQ(card->x(), 0);
  EXPECT_EQ(card->width(), 360) << "fill x";
  EXPECT_EQ(after->y(), card->geometry().bottom() + 1 + 4) << "pady (0, 4)";
  EXPECT_EQ(option(card, "fg_color").toStdString(), P().CARD);
  EXPECT_EQ(option(card, "corner_radius"), "10");
  EXPECT_EQ(option(card, "border_width"), "1");
  EXPECT_EQ(option(card, "border_color").toStdString(), P().CARD_BORDER);
}

}  // namespace
}  // namespace frontdesk::look
