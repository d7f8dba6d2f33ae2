#pragma once
// What a person sees as broken in a window, found from the widgets
// themselves: text cut at an edge, a control reaching past the edge of what
// holds it, a drop-down without its arrow; and from the window's picture:
// text too close in brightness to what it is drawn on, a drop-down's list
// included.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "testing/check_box.h"

namespace fdtest {

inline std::string describe(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) text = c->currentText();
  return std::string(w->metaObject()->className()) + " \"" + text.left(24).toStdString() + "\" (" +
         w->objectName().toStdString() + ")";
}

using testkit::check_box_size;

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
        // A frame takes two pixels; a check box or radio button has none
        // round its text (its height is the text's where the font is taller
        // than the box, as with Windows' Chinese fonts).
        const bool framed = !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w);
        need_h = std::max(need_h, fm.height() + (framed ? 2 : 0));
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

// Where a visible text of `root` is drawn, in `root`'s coordinates: a
// label's text by its alignment and margins, a button or drop-down as its
// whole frame. Empty for what draws no text.
inline QRect ink_rect(QWidget* root, QWidget* w) {
  auto* label = qobject_cast<QLabel*>(w);
  if (!label && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w)) return {};
  const QRect whole(w->mapTo(root, QPoint(0, 0)), w->size());
  if (!label) return whole;
  if (label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()) ||
      label->wordWrap())
    return {};
  const QFontMetrics fm(label->font());
  int width = 0;
  for (const QString& line : label->text().split('\n')) width = std::max(width, fm.horizontalAdvance(line));
  const QRect room = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
  width = std::min(width, room.width());
  const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
  int left = room.left();
  if (a & Qt::AlignRight) left = room.right() + 1 - width;
  if (a & Qt::AlignHCenter) left = room.left() + (room.width() - width) / 2;
  return QRect(w->mapTo(root, QPoint(left, room.top())), QSize(width, room.height()));
}

// Visible texts of `root` that run into a button or drop-down next to them
// (or into another text): less than 2 px between them on a shared line.
inline std::vector<std::string> touching_widgets(QWidget* root) {
  std::vector<std::pair<QWidget*, QRect>> inks;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // A toast lies over the window for a moment, by design.
    if (!w->isVisibleTo(root) || w->isWindow() || w->objectName() == "kitToast") continue;
    QRect r = ink_rect(root, w);
    // Only what shows: a scroll area's viewport hides what lies past it.
    for (QWidget* p = w->parentWidget(); p && p != root && !r.isEmpty(); p = p->parentWidget())
      r = r.intersected(QRect(p->mapTo(root, QPoint(0, 0)), p->size()));
    if (!r.isEmpty()) inks.emplace_back(w, r);
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < inks.size(); ++i)
    for (std::size_t j = i + 1; j < inks.size(); ++j) {
      auto [a, ra] = inks[i];
      auto [b, rb] = inks[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const int shared = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
      if (shared < 4) continue;
      const int gap = std::max(rb.left() - ra.right(), ra.left() - rb.right()) - 1;
      const bool control = !qobject_cast<QLabel*>(a) || !qobject_cast<QLabel*>(b);
      // The segments of one segmented control share their borders by design:
      // they may touch, never overlap.
      const bool segments = a->parentWidget() && a->parentWidget() == b->parentWidget() &&
                            a->parentWidget()->property("segmented").toBool();
      if (gap < (control && !segments ? 2 : 0))
        out.push_back(describe(a) + " and " + describe(b) + (gap < 0 ? " overlap" : " touch"));
    }
  return out;
}

// The contrast of two colours as screen readability measures it: 1 (the
// same) to 21 (black on white).
inline double contrast(QRgb a, QRgb b) {
  auto lum = [](QRgb c) {
    auto ch = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * ch(qRed(c)) + 0.7152 * ch(qGreen(c)) + 0.0722 * ch(qBlue(c));
  };
  const double x = lum(a), y = lum(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

struct Ink {
  QRgb ground = 0;    // the area's commonest colour
  double best = 1.0;  // how far its strongest pixel stands out from it
};
// `area` of `shot` (device pixels) as a reader sees its text; none for an
// area too small to hold any.
inline std::optional<Ink> ink_in(const QImage& shot, QRect area) {
  const QRect in = area.intersected(shot.rect());
  if (in.width() < 4 || in.height() < 4) return std::nullopt;
  std::map<QRgb, int> counts;
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) ++counts[shot.pixel(x, y) | 0xff000000u];
  Ink ink;
  ink.ground =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  for (const auto& [c, n] : counts) ink.best = std::max(ink.best, contrast(c, ink.ground));
  return ink;
}

inline std::string faint_text(const std::string& what, const Ink& ink) {
  return what + " stands out by " + std::to_string(ink.best).substr(0, 4) + ":1 from its ground #" +
         QString::number(ink.ground & 0xffffff, 16).toStdString();
}

// Visible labels of `root` with text whose strongest text pixel stands out
// from the label's commonest colour (its ground) by less than `least`, read
// from `root` as it is drawn.
inline std::vector<std::string> faint_labels(QWidget* root, double least = 3.0) {
  std::vector<std::string> out;
  const QImage shot = root->grab().toImage();
  const qreal dpr = shot.devicePixelRatio();
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(root) || l->isWindow() || l->text().trimmed().isEmpty()) continue;
    const auto ink = ink_in(shot, QRect(l->mapTo(root, QPoint(0, 0)) * dpr, l->size() * dpr));
    if (ink && ink->best < least) out.push_back(faint_text(describe(l), *ink));
  }
  return out;
}

// The items of `combo`'s drop-down list, opened, that stand out from their
// ground by less than `least` (the current one is drawn highlighted).
inline std::vector<std::string> faint_items(QComboBox* combo, double least = 3.0) {
  std::vector<std::string> out;
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  // The popup window as a whole: a list that paints no ground of its own
  // shows what lies behind it.
  QWidget* popup = view->window();
  const QImage shot = popup->grab().toImage();
  const qreal dpr = shot.devicePixelRatio();
  for (int i = 0; i < combo->count(); ++i) {
    // What shows of the item, clear of the list's frame.
    const QRect r = view->visualRect(combo->model()->index(i, combo->modelColumn()))
                        .intersected(view->viewport()->rect())
                        .adjusted(3, 1, -3, -1);
    const QPoint at = view->viewport()->mapTo(popup, r.topLeft());
    const auto ink = ink_in(shot, QRect(at * dpr, r.size() * dpr));
    if (ink && ink->best < least)
      out.push_back(faint_text(describe(combo) + "'s item \"" + combo->itemText(i).toStdString() + "\"", *ink));
  }
  combo->hidePopup();
  return out;
}

}  // namespace fdtest
