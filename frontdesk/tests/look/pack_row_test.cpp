#include "look/pack_row.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include "tests/look/manual_scheduler.h"

namespace {

using frontdesk::look::PackRow;
using Side = PackRow::Side;

// Four widgets packed as a bar's are: two to the left, then two to the
// right, the first of those at the right edge. Together they ask for 333 px.
// A narrower row takes its shortfall from the last packed first: less room,
// then none; nothing is laid over anything else and nothing grows the row.
TEST(PackRow, ARowTooNarrowGivesTheLastPackedLessRoomThenNone) {
  fdtest::qt_app();
  QWidget holder;
  auto* row = new PackRow(&holder);
  auto widget = [&](const char* text, int fixed) {
    auto* b = new QPushButton(text, &holder);
    if (fixed) b->setFixedSize(fixed, 30);
    return b;
  };
  QPushButton* a = widget("甲", 0);
  a->setFixedHeight(30);
  QPushButton* b = widget("乙", 50);
  QPushButton* c = widget("丙", 80);
  QPushButton* d = widget("丁", 60);
  row->pack(a, Side::left, 10, 0, 100);
  row->pack(b, Side::left, 5, 0, 50);
  row->pack(c, Side::right, 8, 12, 80);
  row->pack(d, Side::right, 8, 0, 60);
  EXPECT_EQ(row->sizeHint().width(), 333);
  EXPECT_EQ(row->minimumSize().width(), 0) << "the row asks its holder for no width";
  struct Place {
    int x, w;
  };
  const struct {
    int width;
    Place a, b, c, d;
  } cases[] = {
      {400, {10, 100}, {115, 50}, {308, 80}, {240, 60}},  // room to spare stays between the sides
      {333, {10, 100}, {115, 50}, {241, 80}, {173, 60}},
      {300, {10, 100}, {115, 50}, {208, 80}, {173, 27}},  // the last packed has what is left
      {270, {10, 100}, {115, 50}, {178, 80}, {173, 0}},   // less than its pad: nothing
      {200, {10, 100}, {115, 50}, {173, 15}, {173, 0}},   // then the one packed before it
      {120, {10, 100}, {115, 5}, {173, 0}, {173, 0}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.width);
    row->setGeometry(QRect(0, 0, t.width, 40));
    const std::pair<QPushButton*, Place> want[] = {{a, t.a}, {b, t.b}, {c, t.c}, {d, t.d}};
    for (const auto& [button, place] : want) {
      SCOPED_TRACE(button->text().toStdString());
      if (place.w > 0) {
        EXPECT_EQ(button->x(), place.x);
      }
      EXPECT_EQ(button->width(), place.w);
      EXPECT_EQ(button->height(), 30);
      EXPECT_EQ(button->y(), 5) << "centred in the row's height";
    }
  }
  // A widget the program hides takes no room.
  b->hide();
  row->setGeometry(QRect(0, 0, 300, 40));
  EXPECT_EQ(d->x(), 140);
  EXPECT_EQ(d->width(), 60);
  EXPECT_EQ(row->sizeHint().width(), 278);
}

}  // namespace
