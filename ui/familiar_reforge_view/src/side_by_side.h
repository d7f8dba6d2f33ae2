#pragma once
// Two texts side by side while both fit their row, the second under the
// first when they do not: the fixed left column can leave the right one
// little room on a narrow screen, and a squeezed row would cut both.

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QWidget>

namespace familiar_reforge_view::detail {

class SideBySide : public QWidget {
 public:
  SideBySide(QWidget* parent, QLabel* first, QLabel* second) : QWidget(parent), first_(first), second_(second) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(6);
    first->setParent(this);
    second->setParent(this);
    box_->addWidget(first, 1);
    box_->addWidget(second);
    place();
  }
  bool stacked() const { return box_->direction() == QBoxLayout::TopToBottom; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    place();
  }
  // A text set anew asks its holder to lay out again: it may fit now, or no
  // longer.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) place();
    return QWidget::event(e);
  }

 private:
  static int natural(const QLabel* l) {
    if (l->text().isEmpty()) return 0;
    const QMargins m = l->contentsMargins();
    // Two pixels more than the advance: a wrapping label breaks a line that
    // is given exactly its advance.
    return l->fontMetrics().horizontalAdvance(l->text()) + m.left() + m.right() + 2 * l->margin() + 2;
  }
  void place() {
    const bool fit = width() >= natural(first_) + box_->spacing() + natural(second_);
    const auto dir = fit ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box_->direction() != dir) box_->setDirection(dir);
    // Beside the first, a wrapping text keeps its one line.
    const int least = fit ? natural(second_) : 0;
    if (second_->minimumWidth() != least) second_->setMinimumWidth(least);
    const Qt::Alignment side = fit ? Qt::AlignRight : Qt::AlignLeft;
    if ((second_->alignment() & Qt::AlignHorizontal_Mask) != side)
      second_->setAlignment(side | (second_->alignment() & Qt::AlignVertical_Mask));
  }

  QLabel* first_;
  QLabel* second_;
  QBoxLayout* box_;
};

}  // namespace familiar_reforge_view::detail
