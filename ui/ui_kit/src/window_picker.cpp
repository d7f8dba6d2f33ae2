#include "ui_kit/window_picker.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui_kit/kit.h"
#include "ui_kit/marks.h"

namespace ui_kit {

namespace {

QString pal(const char* name) { return qs(colour(name)); }
QString family() { return qs(palette_value("UI_FONT", "Microsoft YaHei UI")); }

}  // namespace

WindowPicker::WindowPicker(QWidget* parent, PickerSetup setup) : QDialog(parent), setup_(std::move(setup)) {
  init_dialog(this, setup_.window_title, setup_.size.width(), setup_.size.height());
  setObjectName(setup_.name + "_dialog");
  setStyleSheet(QString("QDialog#%1{background:%2;}").arg(objectName(), pal("BG_BASE")));
  header(this, setup_.heading, setup_.subtitle, setup_.glyph, setup_.glyph_colour);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet("QScrollArea{background:transparent;}");
  scroll->viewport()->setAutoFillBackground(false);
  box_ = new QWidget(scroll);
  box_->setObjectName(setup_.name + "_list");
  box_->setStyleSheet(
      QString("QWidget#%1{background:%2;border-radius:10px;}").arg(box_->objectName(), pal("GLASS_CARD2")));
  rows_ = new QVBoxLayout(box_);
  rows_->setAlignment(Qt::AlignTop);
  // Each card 4 from the sides and 3 above and below: 6 between two.
  rows_->setContentsMargins(4, 3, 4, 3);
  rows_->setSpacing(6);
  scroll->setWidget(box_);
  auto* holder = new QWidget(this);
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(18, 4, 18, 6);
  hl->setSpacing(6);
  hl->addWidget(scroll, 1);
  static_cast<QVBoxLayout*>(layout())->addWidget(holder, 1);
  QWidget* bar = footer(this);
  auto* cancel = button(
      bar, "取消", [this] { ui_kit::close(this); }, "secondary", 80);
  cancel->setObjectName(setup_.name + "_cancel");
  confirm_ = button(
      bar, "确认选择", [this] { confirm(); }, "primary", 100);
  confirm_->setObjectName(setup_.name + "_confirm");
}

void WindowPicker::refresh() {
  entries_ = setup_.list ? setup_.list() : std::vector<PickerWindow>{};
  ticks_.clear();
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The theme's default font is the UI family at 13.
  const QFont plain = cached_font(this, family(), 13);
  const QFont title_font = setup_.bold_titles ? cached_font(this, family(), 13, "bold") : plain;
  const QFont hint_font = cached_font(this, family(), setup_.hint_size);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& e = entries_[i];
    auto* card = new QFrame(box_);
    card->setObjectName(setup_.name + "_row");
    card->setStyleSheet(QString("QFrame#%1{background:%2;border:1px solid %3;border-radius:8px;}")
                            .arg(card->objectName(), pal("CARD"), pal("CARD_BORDER")));
    auto* row = new QHBoxLayout(card);
    // 12 px before the title and 10 after the last widget from the card's
    // outer edge, whose 1 px border is part of them; only the title keeps
    // 9 px above and below, so it alone sets the card's height.
    row->setContentsMargins(11, 0, 9, 0);
    // The hint follows the title 6 px after it.
    row->setSpacing(6);
    auto* tick = new QCheckBox(e.title, card);
    tick->setObjectName(setup_.name + "_box");
    tick->setFont(title_font);
    tick->setChecked(e.ticked);
    QString tick_style = QString("QCheckBox{color:%1;background:transparent;}").arg(pal("TXT_PRIMARY"));
    if (!setup_.tick_colour.isEmpty()) {
      const std::string fill = setup_.tick_colour.toStdString();
      tick_style += check_indicator_rules("QCheckBox", 18, colour("BTN_SEC_BORDER"), fill, fill);
    }
    tick->setStyleSheet(tick_style);
    auto* title = new QVBoxLayout;
    title->setContentsMargins(0, 9 - 1, 0, 9 - 1);
    title->addWidget(tick);
    row->addLayout(title);
    if (!e.hint.isEmpty()) {
      auto* hint = new QLabel(e.hint, card);
      hint->setFont(hint_font);
      hint->setStyleSheet(QString("QLabel{color:%1;background:transparent;}").arg(pal("TXT_MUTED")));
      row->addWidget(hint);
    }
    row->addStretch(1);
    ticks_.push_back(tick);
    rows_->addWidget(card);
    if (setup_.decorate) setup_.decorate(i, card, row);
  }
  if (entries_.empty()) {
    auto* none = new QLabel(setup_.empty_text.isEmpty() ? QString(PICKER_EMPTY) : setup_.empty_text, box_);
    none->setObjectName(setup_.name + "_empty");
    none->setAlignment(Qt::AlignCenter);
    none->setFont(plain);
    none->setStyleSheet(QString("QLabel{color:%1;background:transparent;}").arg(pal("TXT_MUTED")));
    // 16 px above and below it; the cards' 3 px are the list's margins.
    rows_->addSpacing(16 - 3);
    rows_->addWidget(none);
    rows_->addSpacing(16 - 3);
  }
}

void WindowPicker::confirm() {
  std::vector<PickerWindow> ticked;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (ticks_[i]->isChecked()) ticked.push_back(entries_[i]);
  if (ticked.empty()) return;
  if (setup_.confirm && setup_.confirm(ticked)) ui_kit::close(this);
}

WindowPicker* open_window_picker(QWidget* parent, PickerSetup setup) {
  auto* picker = new WindowPicker(parent, std::move(setup));
  picker->refresh();
  show_dialog(picker);
  return picker;
}

}  // namespace ui_kit
