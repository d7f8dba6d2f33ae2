#include "look/pack_row.h"

#include <algorithm>

#include <QWidget>

namespace frontdesk::look {

PackRow::PackRow(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

PackRow::~PackRow() {
  while (QLayoutItem* item = PackRow::takeAt(0)) delete item;
}

void PackRow::pack(QWidget* widget, Side side, int pad_left, int pad_right, int width) {
  addChildWidget(widget);
  // The row decides the width: a fixed one would push the widget over its neighbour.
  if (width >= 0) {
    widget->setMinimumWidth(0);
    widget->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  entries_.push_back({new QWidgetItem(widget), side, pad_left, pad_right, width});
  invalidate();
}

void PackRow::addItem(QLayoutItem* item) { entries_.push_back({item, Side::left, 0, 0, -1}); }

int PackRow::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* PackRow::itemAt(int index) const {
  return index >= 0 && index < count() ? entries_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* PackRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = entries_[static_cast<std::size_t>(index)].item;
  entries_.erase(entries_.begin() + index);
  return item;
}

int PackRow::width_of(const Entry& e) const { return e.width >= 0 ? e.width : e.item->sizeHint().width(); }

QSize PackRow::sizeHint() const {
  int w = 0, h = 0;
  for (const Entry& e : entries_) {
    if (e.item->isEmpty()) continue;
    w += e.pad_left + width_of(e) + e.pad_right;
    h = std::max(h, e.item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize PackRow::minimumSize() const {
  int h = 0;
  for (const Entry& e : entries_)
    if (!e.item->isEmpty()) h = std::max(h, e.item->minimumSize().height());
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), h + m.top() + m.bottom()};
}

void PackRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect r = contentsRect();
  int left = r.left();
  int right = r.left() + r.width();
  for (const Entry& e : entries_) {
    if (e.item->isEmpty()) continue;
    const int want = width_of(e);
    const int frame = std::min(e.pad_left + want + e.pad_right, std::max(0, right - left));
    const int w = std::max(0, std::min(want, frame - e.pad_left - e.pad_right));
    int x = 0;
    if (e.side == Side::left) {
      x = left + e.pad_left;
      left += frame;
    } else {
      right -= frame;
      x = right + e.pad_left;
    }
    const QSize hint = e.item->sizeHint().boundedTo(e.item->maximumSize()).expandedTo(e.item->minimumSize());
    const int h = std::min(hint.height(), r.height());
    e.item->setGeometry(QRect(x, r.top() + (r.height() - h) / 2, w, h));
  }
}

}  // namespace frontdesk::look
