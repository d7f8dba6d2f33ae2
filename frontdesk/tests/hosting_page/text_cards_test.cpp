// The read-only text cards of the hosting page, laid out offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "hosting_page/hosting_window.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::hosting {
namespace {

using look::P;

// The page's card look: the factory the caller hands in, counted.
struct Factory {
  int made = 0;
  HostingWindow::CardFrameFactory fn() {
    return [this](QWidget* parent) {
      ++made;
      auto* card = new QFrame(parent);
      card->setObjectName("made_card");
      return card;
    };
  }
};

void settle(QWidget& w) {
  w.show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct Built {
  QFrame* card;
  QLabel* title;
  QPlainTextEdit* box;
};

Built parts_of(QPlainTextEdit* box) {
  auto* card = qobject_cast<QFrame*>(box->parentWidget());
  QLabel* title = card ? card->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  return {card, title, box};
}

TEST(TextCards, TheTaskCardHasItsFixedBoxUnderItsTitleWithTheirSpacings) {
  fdtest::qt_app();
  QWidget page;
  page.resize(400, 700);
  Factory factory;
  const QFont bold = look::ui_font(14, true), small = look::ui_font(12);
  QPlainTextEdit* box = HostingWindow::_task_card(&page, "本轮任务", bold, small, factory.fn(), {6, 9});
  auto* after = new QFrame(&page);
  after->setFixedHeight(20);
  look::pack(&page, after, 0, 0, 0, 0);
  // What a page ends with, so the cards keep their own heights.
  qobject_cast<QVBoxLayout*>(page.layout())->addStretch(1);
  settle(page);
  ASSERT_NE(box, nullptr);
  const Built b = parts_of(box);
  ASSERT_NE(b.card, nullptr);
  ASSERT_NE(b.title, nullptr);
  EXPECT_EQ(factory.made, 1);
  EXPECT_EQ(b.card->objectName(), "made_card") << "the card is the caller's";
  EXPECT_EQ(b.card->parentWidget(), &page);
  // The card: full width, pady (6, 9).
  EXPECT_EQ(b.card->geometry(), QRect(0, 6, 400, b.card->height()));
  EXPECT_EQ(after->y(), b.card->geometry().bottom() + 1 + 9);
  // The title: 14 px in, 10 above, 6 below; left-aligned, bold font, primary colour.
  EXPECT_EQ(b.title->text(), "本轮任务");
  EXPECT_EQ(b.title->font(), bold);
  EXPECT_EQ(look::option(b.title, "text_color").toStdString(), P().TXT_PRIMARY);
  EXPECT_TRUE(b.title->alignment() & Qt::AlignLeft);
  EXPECT_EQ(b.title->geometry().left(), 14);
  EXPECT_EQ(b.title->width(), 400 - 28);
  EXPECT_EQ(b.title->y(), 10);
  // The box: 132 high, 14 px in, right under the title's 6 px, 12 above the card's end.
  EXPECT_EQ(box->height(), 132);
  EXPECT_EQ(box->geometry().left(), 14);
  EXPECT_EQ(box->width(), 400 - 28);
  EXPECT_EQ(box->y(), b.title->geometry().bottom() + 1 + 6);
  EXPECT_EQ(b.card->height(), box->geometry().bottom() + 1 + 12);
  EXPECT_EQ(box->font(), small);
  EXPECT_TRUE(box->styleSheet().contains(QString::fromStdString("background:" + P().GLASS_CARD2)));
  EXPECT_TRUE(box->styleSheet().contains(QString::fromStdString("color:" + P().TXT_SECOND)));
  EXPECT_EQ(box->wordWrapMode(), QTextOption::WordWrap);
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_TRUE(box->toPlainText().isEmpty());
}

TEST(TextCards, TheQueueCardTakesTheSpaceLeftWithItsOwnSpacings) {
  fdtest::qt_app();
  QWidget page;
  page.resize(400, 700);
  Factory factory;
  const QFont bold = look::ui_font(14, true), small = look::ui_font(12);
  auto* above = new QFrame(&page);
  above->setFixedHeight(100);
  look::pack(&page, above, 0, 0, 0, 0);
  QPlainTextEdit* box = HostingWindow::_queue_card(&page, "队列", bold, small, factory.fn(), {4, 8});
  settle(page);
  const Built b = parts_of(box);
  ASSERT_NE(b.card, nullptr);
  ASSERT_NE(b.title, nullptr);
  EXPECT_EQ(factory.made, 1);
  // Fills what is left under the 100 px above it, pady (4, 8).
  EXPECT_EQ(b.card->geometry(), QRect(0, 104, 400, 700 - 104 - 8));
  EXPECT_EQ(b.title->geometry().left(), 12);
  EXPECT_EQ(b.title->y(), 8);
  EXPECT_EQ(box->geometry().left(), 12);
  EXPECT_EQ(box->width(), 400 - 24);
  EXPECT_EQ(box->y(), b.title->geometry().bottom() + 1 + 4);
  EXPECT_EQ(box->geometry().bottom() + 1 + 10, b.card->height()) << "the box takes the card's height left";
  EXPECT_NE(box->minimumHeight(), 132);
  EXPECT_TRUE(box->isReadOnly());
}

// A card with the page's 1 px border: the pads still count from its outer
// edge, so the title and the box stand where they stand in a borderless one.
TEST(TextCards, ABorderedCardCountsItsPadsFromItsOuterEdge) {
  fdtest::qt_app();
  using Build = QPlainTextEdit* (*)(QWidget*, const QString&, const QFont&, const QFont&,
                                    const HostingWindow::CardFrameFactory&, std::pair<int, int>);
  struct Case {
    const char* what;
    Build build;
    int side, top, bottom;
  };
  const Case cases[] = {{"task card", &HostingWindow::_task_card, 14, 10, 12},
                        {"queue card", &HostingWindow::_queue_card, 12, 8, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget page;
    page.resize(400, 700);
    const HostingWindow::CardFrameFactory bordered = [](QWidget* parent) {
      auto* card = new QFrame(parent);
      look::configure(card, {{"fg_color", QString::fromStdString(P().GLASS_CARD)},
                             {"corner_radius", 8},
                             {"border_width", 1},
                             {"border_color", QString::fromStdString(P().GLASS_BORDER)}});
      return card;
    };
    QPlainTextEdit* box = c.build(&page, "卡片", look::ui_font(14, true), look::ui_font(12), bordered, {0, 0});
    qobject_cast<QVBoxLayout*>(page.layout())->addStretch(1);
    settle(page);
    const Built b = parts_of(box);
    ASSERT_TRUE(b.card && b.title);
    EXPECT_EQ(b.title->x(), c.side);
    EXPECT_EQ(b.title->y(), c.top);
    EXPECT_EQ(b.title->width(), 400 - 2 * c.side);
    EXPECT_EQ(box->x(), c.side);
    EXPECT_EQ(box->width(), 400 - 2 * c.side);
    EXPECT_EQ(b.card->height() - (box->geometry().bottom() + 1), c.bottom);
  }
}

TEST(TextCards, SetTextReplacesTheWholeTextAndLeavesTheBoxReadOnly) {
  fdtest::qt_app();
  QWidget page;
  Factory factory;
  QPlainTextEdit* box =
      HostingWindow::_task_card(&page, "t", look::ui_font(14, true), look::ui_font(12), factory.fn(), {0, 0});
  const struct { const char* text; } steps[] = {{"第一行\n第二行"}, {"替换"}, {""}, {"再次"}};
  for (const auto& s : steps) {
    HostingWindow::_set_text(box, s.text);
    EXPECT_EQ(box->toPlainText(), QString(s.text)) << "replaced, not appended";
    EXPECT_TRUE(box->isReadOnly());
  }
}

}  // namespace
}  // namespace frontdesk::hosting
