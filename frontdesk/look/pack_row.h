#pragma once
// A row laid out as Tk's packer lays widgets packed to the left or the
// right: in the order they were packed, each takes its width and its pads
// from the room still free, from that side's edge inward. A row narrower
// than its widgets gives the last packed ones what is left: less than their
// width, or nothing. No widget is ever laid over another, and the row asks
// its holder for no width.

#include <vector>

#include <QLayout>

class QWidget;

namespace frontdesk::look {

class PackRow : public QLayout {
 public:
  enum class Side { left, right };

  explicit PackRow(QWidget* parent);
  ~PackRow() override;
  PackRow(const PackRow&) = delete;
  PackRow& operator=(const PackRow&) = delete;

  // `pad_left` and `pad_right` stand at the widget's left and right, on
  // either side (Tk's padx). `width`: the width the widget asks for, which
  // the row then decides below it; none (below 0): its size hint's.
  void pack(QWidget* widget, Side side, int pad_left, int pad_right, int width = -1);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    Side side;
    int pad_left;
    int pad_right;
    int width;
  };
  int width_of(const Entry& e) const;
  std::vector<Entry> entries_;
};

}  // namespace frontdesk::look
