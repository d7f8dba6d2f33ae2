#include "look/widget_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QBoxLayout>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QWidget>

#include "look/palette.h"
#include "os_bridge/ui_fonts.h"
#include "tests/look/manual_scheduler.h"

using namespace frontdesk::look;

namespace {

std::string opt(const QWidget* w, const char* name) { return option(w, name).toStdString(); }

// The outer spacing `pack` gave the child at `index` of the parent's layout:
// left and right margin, and the gap below it (0: none).
struct Packed {
  int left = -1, right = -1, below = 0;
};
Packed packed_at(QWidget* parent, QWidget* child) {
  auto* box = qobject_cast<QBoxLayout*>(parent->layout());
  Packed out;
  if (!box) return out;
  for (int i = 0; i < box->count(); ++i) {
    QLayout* wrap = box->itemAt(i)->layout();
    if (!wrap || wrap->indexOf(child) < 0) continue;
    out.left = wrap->contentsMargins().left();
    out.right = wrap->contentsMargins().right();
    if (i + 1 < box->count())
      if (QSpacerItem* gap = box->itemAt(i + 1)->spacerItem()) out.below = gap->sizeHint().height();
    return out;
  }
  return out;
}

TEST(WidgetHelpers, AnIconWithoutAColourIsPrimaryAndABadgeIsRoundedByAThirdOfItsSize) {
  fdtest::qt_app();
  QWidget parent;
  EXPECT_EQ(opt(make_icon(&parent, "\ue76c"), "text_color"), P().TXT_PRIMARY);
  EXPECT_EQ(opt(make_icon(&parent, "\ue76c", 12, ""), "text_color"), P().TXT_PRIMARY);
  EXPECT_EQ(opt(make_icon(&parent, "\ue76c", 12, "#abcdef"), "text_color"), "#abcdef");
  struct {
    int size, radius;
  } badges[] = {{38, 11}, {40, 12}, {32, 10}, {16, 5}};
  for (const auto& b : badges) {
    QLabel* badge = make_icon_badge(&parent, "\ue945", "#ff0000", b.size);
    EXPECT_EQ(option(badge, "corner_radius").toInt(), b.radius) << b.size;
    EXPECT_EQ(badge->size(), QSize(b.size, b.size));
    EXPECT_EQ(opt(badge, "text_color"), "#ffffff");
    EXPECT_EQ(opt(badge, "fg_color"), "#ff0000");
  }
}

TEST(WidgetHelpers, ACardKeepsAGivenHeightAndIsPackedWithItsMarginsAndGapBelow) {
  fdtest::qt_app();
  QWidget parent;
  QFrame* loose = make_card(&parent);
  QFrame* fixed = make_card(&parent, 70);
  QFrame* tight = make_card(&parent, 0, 0);
  EXPECT_EQ(loose->minimumHeight(), 0);
  EXPECT_EQ(loose->maximumHeight(), QWIDGETSIZE_MAX);
  EXPECT_EQ(fixed->minimumHeight(), 70);
  EXPECT_EQ(fixed->maximumHeight(), 70);
  for (QFrame* card : {loose, fixed, tight}) {
    const Packed p = packed_at(&parent, card);
    EXPECT_EQ(p.left, 4);
    EXPECT_EQ(p.right, 10);
    EXPECT_EQ(opt(card, "fg_color"), P().CARD);
    EXPECT_EQ(option(card, "corner_radius").toInt(), 10);
    EXPECT_EQ(option(card, "border_width").toInt(), 1);
    EXPECT_EQ(opt(card, "border_color"), P().CARD_BORDER);
  }
  EXPECT_EQ(packed_at(&parent, loose).below, 8);
  EXPECT_EQ(packed_at(&parent, tight).below, 0);
}

TEST(WidgetHelpers, AGlassCardTakesTheCardsLookUnlessTheCallerGivesItsOwn) {
  fdtest::qt_app();
  QWidget parent;
  QFrame* plain = make_glass_card(&parent);
  EXPECT_EQ(opt(plain, "fg_color"), P().CARD);
  EXPECT_EQ(option(plain, "corner_radius").toInt(), 10);
  EXPECT_EQ(option(plain, "border_width").toInt(), 1);
  EXPECT_EQ(opt(plain, "border_color"), P().CARD_BORDER);
  EXPECT_EQ(parent.layout(), nullptr);  // not placed
  QFrame* own = make_glass_card(&parent, {{"fg_color", "#102030"}, {"corner_radius", 14}});
  EXPECT_EQ(opt(own, "fg_color"), "#102030");
  EXPECT_EQ(option(own, "corner_radius").toInt(), 14);
  EXPECT_EQ(opt(own, "border_color"), P().CARD_BORDER);
  EXPECT_NE(own->styleSheet().indexOf("#102030"), -1);
  EXPECT_NE(own->styleSheet().indexOf("border-radius:14px"), -1);
}

TEST(WidgetHelpers, ASettingRowShowsItsDescriptionUnlessThereIsNone) {
  fdtest::qt_app();
  QWidget parent;
  SettingRow none = add_setting_row(&parent, "\ue7f4", "标题", std::nullopt);
  SettingRow empty = add_setting_row(&parent, "\ue7f4", "标题");
  parent.show();
  EXPECT_EQ(none.row->maximumHeight(), 70);
  EXPECT_FALSE(none.desc->isVisible());
  EXPECT_TRUE(empty.desc->isVisible());
  EXPECT_EQ(empty.desc->maximumHeight(), 20);
  EXPECT_EQ(opt(empty.desc, "text_color"), P().TXT_SECOND);
}

// The controls keep 16 px on each side, the right one counted from the row's
// outer edge as the icon's 16 on the left: a description too long for its
// row is cut 16 px short of them and never runs into them.
TEST(WidgetHelpers, ASettingRowKeepsSixteenPixelsEachSideOfItsControls) {
  fdtest::qt_app();
  const QString long_desc = QString("仅供学习交流，勿作商业用途，").repeated(6);
  struct {
    const char* name;
    QString desc;
    int width;
  } cases[] = {{"short", "仅供学习交流", 640}, {"long", long_desc, 640}, {"long_narrow", long_desc, 420}};
  std::filesystem::create_directories("shots/rows");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget page;
    page.setFixedWidth(c.width);
    SettingRow row = add_setting_row(&page, "\ue946", "Vexo助手 v2.4.1", c.desc);
    row.right->layout()->addWidget(make_sec_button(row.right, "检查更新", {}, 88));
    page.show();
    QCoreApplication::processEvents();
    const QRect controls = row.right->geometry();
    const QWidget* texts = row.desc->parentWidget();
    const QRect desc(row.desc->mapTo(row.row, QPoint(0, 0)), row.desc->size());
    EXPECT_EQ(controls.left() - (texts->geometry().right() + 1), 16);
    EXPECT_GE(controls.left() - (desc.right() + 1), 16);
    EXPECT_EQ(row.row->rect().right() - controls.right(), 16);
    EXPECT_EQ(controls.width(), 88);
    const QList<QLabel*> own = row.row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0]->geometry(), QRect(16, 16, 38, 38));
    EXPECT_EQ(texts->x(), 16 + 38 + 14);
    page.grab().save(QString("shots/rows/%1.png").arg(c.name));
  }
}

TEST(WidgetHelpers, ACardTitleIsABoldPrimaryLineInsideTheCardsMargins) {
  fdtest::qt_app();
  QWidget card;
  add_card_title(&card, "自动加入");
  auto* title = card.findChild<QLabel*>();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "自动加入");
  EXPECT_EQ(title->font(), ui_font(14, true));
  EXPECT_EQ(opt(title, "text_color"), P().TXT_PRIMARY);
  EXPECT_TRUE(title->alignment() & Qt::AlignLeft);
  const Packed p = packed_at(&card, title);
  EXPECT_EQ(p.left, 16);
  EXPECT_EQ(p.right, 16);
  EXPECT_EQ(p.below, 4);
  auto* box = qobject_cast<QBoxLayout*>(card.layout());
  ASSERT_NE(box->itemAt(0)->spacerItem(), nullptr);
  EXPECT_EQ(box->itemAt(0)->spacerItem()->sizeHint().height(), 12);
}

// Pads count from the outer edge of a card, whose border lies under its
// children: a card title stands at (16, 12) and ends 16 px from the right
// edge, a section heading 10 px in, in a card as on a page. Only the first
// line touches the top edge; a later one keeps its gap to what is above it.
TEST(WidgetHelpers, PaddingsInACardCountFromItsOuterEdge) {
  fdtest::qt_app();
  enum class Host { page, card, transparent_border };
  struct {
    const char* name;
    Host host;
    bool header;
    int x, top;
  } cases[] = {{"title_on_page", Host::page, false, 16, 12},
               {"title_in_card", Host::card, false, 16, 12},
               {"title_in_borderless_frame", Host::transparent_border, false, 16, 12},
               {"header_on_page", Host::page, true, 10, 18},
               {"header_in_card", Host::card, true, 10, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget page;
    page.setFixedWidth(400);
    QWidget* host = &page;
    if (c.host != Host::page) host = make_card(&page);
    if (c.host == Host::transparent_border) configure(host, {{"border_color", "transparent"}});
    auto add = [&](const QString& text) {
      if (c.header)
        add_section_header(host, text);
      else
        add_card_title(host, text);
    };
    add("第一行");
    add("第二行");
    page.show();
    QCoreApplication::processEvents();
    const QList<QLabel*> lines = host->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lines.size(), 2);
    const QRect first = lines[0]->geometry();
    const QRect second = lines[1]->geometry();
    EXPECT_EQ(first.topLeft(), QPoint(c.x, c.top));
    EXPECT_EQ(host->rect().right() - first.right(), c.x);
    EXPECT_EQ(second.left(), c.x);
    EXPECT_EQ(second.top() - (first.bottom() + 1), (c.header ? 10 : 4) + c.top);
  }
}

TEST(WidgetHelpers, ASmallEntryIsCentredSixtyFourByThirtyTwoAndHandsOnEachEdit) {
  fdtest::qt_app();
  QWidget parent;
  QString value = "5";
  QLineEdit* entry = make_small_entry(&parent, value, [&](const QString& t) { value = t; });
  EXPECT_EQ(entry->text(), "5");
  EXPECT_EQ(entry->size(), QSize(64, 32));
  EXPECT_EQ(entry->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(entry->font(), ui_font(13));
  EXPECT_EQ(parent.layout(), nullptr);  // not placed
  QTest::keyClicks(entry, "0");
  EXPECT_EQ(value, "50");
  EXPECT_EQ(make_small_entry(&parent, "", {}, 90)->width(), 90);
}

}  // namespace

// A click calls the command once, on the widget under the pointer only; a
// widget bound twice calls both commands, the first bound first.
TEST(WidgetHelpers, AClickCallsEveryCommandBoundToTheWidgetAndNoneOfItsParent) {
  fdtest::qt_app();
  QFrame card;
  auto* title = new QLabel("标题", &card);
  std::vector<std::string> calls;
  bind_click({&card, title}, [&] { calls.push_back("card"); });
  bind_click({title}, [&] { calls.push_back("title"); });
  QTest::mouseClick(title, Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"card", "title"}));
  calls.clear();
  QTest::mouseClick(&card, Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"card"});
  calls.clear();
  QTest::mouseClick(title, Qt::RightButton);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(title->cursor().shape(), Qt::PointingHandCursor);
}

// Without the icon font a private-use glyph would draw as a box: an icon then
// shows a symbol the window's fonts have; with the font, the glyph itself.
TEST(WidgetHelpersIcons, AGlyphIsDrawnFromTheIconFontOnlyWhereItIsInstalled) {
  fdtest::qt_app();
  QWidget parent;
  for (const char* glyph : {"\uE721", "\uE76C"}) {
    SCOPED_TRACE(glyph);
    const QString shown = make_icon(&parent, glyph)->text();
    if (QFontDatabase::hasFamily(QString::fromStdString(P().ICON_FONT))) {
      EXPECT_EQ(shown, QString::fromStdString(os_bridge::translate_glyph(std::string_view(glyph))));
    } else {
      EXPECT_FALSE(shown.isEmpty());
      for (QChar c : shown)
        EXPECT_FALSE(c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) << static_cast<int>(c.unicode());
    }
  }
}
