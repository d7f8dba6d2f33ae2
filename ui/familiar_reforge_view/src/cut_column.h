#pragma once
// A column whose rows stand one under the other from its top, each at its
// own height: a column lower than its rows cuts the last of them at its
// lower edge, and no row is pressed onto another. The column asks for no
// height of its own, so a low window keeps its size and shows what fits.

#include <algorithm>
#include <vector>

#include <QLayout>
#include <QWidget>

namespace familiar_reforge_view::detail {

class CutColumnLayout : public QLayout {
 public:
  explicit CutColumnLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  ~CutColumnLayout() override {
    while (QLayoutItem* item = CutColumnLayout::takeAt(0)) delete item;
  }

  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
  }
  Qt::Orientations expandingDirections() const override { return {}; }

  QSize sizeHint() const override {
    int w = 0, h = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      w = std::max(w, item->sizeHint().width());
      h += item->sizeHint().height();
      ++shown;
    }
    return {w, h + std::max(0, shown - 1) * spacing()};
  }
  QSize minimumSize() const override {
    int w = 0;
    for (const QLayoutItem* item : items_)
      if (!item->isEmpty()) w = std::max(w, item->minimumSize().width());
    return {w, 0};
  }

  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    int y = rect.top();
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      const int own = item->hasHeightForWidth() ? item->heightForWidth(rect.width()) : item->sizeHint().height();
      const int h = std::max(own, item->minimumSize().height());
      item->setGeometry(QRect(rect.left(), y, rect.width(), h));
      y += h + spacing();
    }
  }

 private:
  std::vector<QLayoutItem*> items_;
};

}  // namespace familiar_reforge_view::detail
