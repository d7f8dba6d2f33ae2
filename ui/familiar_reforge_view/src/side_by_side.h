#pragma once
// Two texts side by side while both fit their row, the second under the
// first when they do not: the fixed left column can leave the right one
// little room on a narrow screen, and a squeezed row would cut both.

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QWidget>

#include "ui_kit/kit.h"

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
  void place() {
    const bool fit = width() >= ui_kit::one_line_width(first_) + box_->spacing() + ui_kit::one_line_width(second_);
    const auto dir = fit ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box_->direction() != dir) box_->setDirection(dir);
    // Beside the first, a wrapping text keeps its one line.
    const int least = fit ? ui_kit::one_line_width(second_) : 0;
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
