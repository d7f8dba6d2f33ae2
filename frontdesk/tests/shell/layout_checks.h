#pragma once
// What a person sees as broken in a window, found from the widgets
// themselves: text cut at an edge, a control reaching past the edge of what
// holds it, a drop-down without its arrow.

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace fdtest {

inline std::string describe(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) text = c->currentText();
  return std::string(w->metaObject()->className()) + " \"" + text.left(24).toStdString() + "\" (" +
         w->objectName().toStdString() + ")";
}

// Visible labels, buttons and drop-downs of `root` whose text does not fit
// their box, or whose box reaches past their parent's edge.
inline std::vector<std::string> cut_widgets(QWidget* root) {
  std::vector<std::string> out;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  for (QWidget* w : all) {
    if (!w->isVisibleTo(root) || w->isWindow()) continue;
    auto* label = qobject_cast<QLabel*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    auto* combo = qobject_cast<QComboBox*>(w);
    if (!label && !button && !combo) continue;
    QString text = label ? label->text() : button ? button->text() : combo->currentText();
    if (label && (label->textFormat() == Qt::RichText || Qt::mightBeRichText(text))) text.clear();
    if (!text.isEmpty()) {
      const QFontMetrics fm(w->font());
      const QMargins m = w->contentsMargins();
      int need_w = fm.horizontalAdvance(text.split('\n').first()) + m.left() + m.right();
      int need_h = fm.height() + m.top() + m.bottom();
      if (label && label->wordWrap()) {
        need_w = 0;
        need_h = label->heightForWidth(label->width());
      }
      if (button || combo) {
        need_w = w->minimumSizeHint().width();
        need_h = std::max(need_h, fm.height() + 2);
      }
      if (w->width() + 1 < need_w || w->height() + 1 < need_h)
        out.push_back(describe(w) + " is " + std::to_string(w->width()) + "x" + std::to_string(w->height()) +
                      ", its text needs " + std::to_string(need_w) + "x" + std::to_string(need_h));
    }
    if (QWidget* p = w->parentWidget(); p && !p->rect().contains(w->geometry()))
      out.push_back(describe(w) + " reaches past the edge of its " + p->metaObject()->className());
  }
  return out;
}

}  // namespace fdtest
