// Read-only text cards: a title over a text box that the code fills.

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>

#include "hosting_page/hosting_window.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

namespace {

using look::make_label;
using look::P;
using look::pack;
using ui_kit::qs;

struct CardLayout {
  bool expand;
  int title_padx, title_top, title_bottom;
  int box_height;  // 0: the box takes the space left
  int box_padx, box_bottom;
};

QPlainTextEdit* text_card(QWidget* parent, const QString& title, const QFont& fnt_b, const QFont& fnt_s,
                          const HostingWindow::CardFrameFactory& card_frame, std::pair<int, int> pady,
                          const CardLayout& at) {
  QFrame* card = card_frame(parent);
  pack(parent, card, 0, 0, pady.first, pady.second, at.expand ? 1 : 0);
  QLabel* caption = make_label(card, title, P().TXT_PRIMARY, fnt_b, Qt::AlignLeft | Qt::AlignVCenter);
  // Pads count from the card's outer edge, a border it draws inside them.
  const int side = look::pad_inside(card, at.title_padx);
  pack(card, caption, side, side, look::pad_inside(card, at.title_top), at.title_bottom);
  auto* box = new QPlainTextEdit(card);
  box->setFont(fnt_s);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setWordWrapMode(QTextOption::WordWrap);
  box->setStyleSheet(qs("QPlainTextEdit{background:" + P().GLASS_CARD2 + ";color:" + P().TXT_SECOND + ";border:0;}"));
  if (at.box_height > 0) box->setFixedHeight(at.box_height);
  const int box_side = look::pad_inside(card, at.box_padx);
  pack(card, box, box_side, box_side, 0, look::pad_inside(card, at.box_bottom), at.expand ? 1 : 0);
  box->setReadOnly(true);
  return box;
}

}  // namespace

QPlainTextEdit* HostingWindow::_task_card(QWidget* parent, const QString& title, const QFont& fnt_b, const QFont& fnt_s,
                                          const CardFrameFactory& card_frame, std::pair<int, int> pady) {
  return text_card(parent, title, fnt_b, fnt_s, card_frame, pady, {false, 14, 10, 6, 132, 14, 12});
}

QPlainTextEdit* HostingWindow::_queue_card(QWidget* parent, const QString& title, const QFont& fnt_b,
                                           const QFont& fnt_s, const CardFrameFactory& card_frame,
                                           std::pair<int, int> pady) {
  return text_card(parent, title, fnt_b, fnt_s, card_frame, pady, {true, 12, 8, 4, 0, 12, 10});
}

void HostingWindow::_set_text(QPlainTextEdit* box, const QString& text) {
  box->setReadOnly(false);
  box->clear();
  box->moveCursor(QTextCursor::Start);
  box->insertPlainText(text);
  box->setReadOnly(true);
}

}  // namespace frontdesk::hosting
