#include "boost_forms/equip_dialog.h"

#include <cmath>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "boost_forms/bear_dialog.h"
#include "boost_forms/form_message.h"
#include "boost_forms/key_recorder.h"
#include "common/text.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

std::string pal(const char* name, const char* fallback) { return ui_kit::palette_value(name, fallback); }

QFont ui_font(const QWidget* owner, int size, bool bold = false) {
  return ui_kit::cached_font(owner, qs(pal("UI_FONT", "Microsoft YaHei UI")), size, bold ? "bold" : "normal");
}

QLabel* text_label(QWidget* parent, const QString& text, int size, bool bold, const std::string& color, int width = 0) {
  auto* l = new QLabel(text, parent);
  l->setFont(ui_font(l, size, bold));
  if (width) l->setFixedWidth(width);
  l->setStyleSheet(qs("color:" + color + ";background:transparent;"));
  return l;
}

}  // namespace

EquipConfigDialog::EquipConfigDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, const Record& initial)
    : QDialog(parent), keyboard_(keyboard), initial_(initial.is_object() ? initial : Record::object()) {
  setObjectName("equipConfigDialog");
  setWindowTitle("装备配置");
  setStyleSheet(qs("QDialog#equipConfigDialog{background:" + pal("BG_BASE", "#12151b") + ";}"));
  ui_kit::apply_hooks(this);
  QSize size = fit_dialog_size(this, 500, 560);
  resize(size);
  setMinimumWidth(size.width());
  setMaximumWidth(size.width());
  _build();
  ui_kit::no_return_buttons(this);
}

void EquipConfigDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

EquipConfigDialog::Block EquipConfigDialog::_build_block(QWidget* parent, const QString& title,
                                                         const std::string& hotkey, const std::string& interval) {
  auto* card = new QFrame(parent);
  card->setObjectName("equipBlock");
  card->setStyleSheet(qs("QFrame#equipBlock{background:" + pal("GLASS_CARD", "#1b1f27") + ";border-radius:8px;}"));
  auto* c = new QVBoxLayout(card);
  c->setContentsMargins(12, 10, 12, 12);
  c->setSpacing(0);
  QLabel* heading = text_label(card, title, 14, true, pal("ACCENT", "#1f6fd1"));
  heading->setObjectName("equipHeading");
  c->addWidget(heading);
  c->addSpacing(4 + 2);
  Block b;
  auto* key_row = new QHBoxLayout();
  key_row->setSpacing(0);
  key_row->addWidget(text_label(card, "启停快捷键:", 12, false, pal("TXT_PRIMARY", "#e8eaf0"), 90));
  b.rec = new KeyRecorder(card, keyboard_, hotkey, false, 80);
  key_row->addSpacing(4);
  key_row->addWidget(b.rec);
  key_row->addStretch(1);
  c->addLayout(key_row);
  c->addSpacing(4);
  auto* int_row = new QHBoxLayout();
  int_row->setSpacing(0);
  int_row->addWidget(text_label(card, "点击间隔(秒):", 12, false, pal("TXT_PRIMARY", "#e8eaf0"), 90));
  b.e_interval = new QLineEdit(qs(interval), card);
  b.e_interval->setObjectName("equipInterval");
  b.e_interval->setFont(ui_font(b.e_interval, 12));
  b.e_interval->setFixedWidth(70);
  int_row->addSpacing(4);
  int_row->addWidget(b.e_interval);
  int_row->addStretch(1);
  c->addLayout(int_row);
  parent->layout()->addWidget(card);
  return b;
}

void EquipConfigDialog::_build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setObjectName("equipBody");
  body->setStyleSheet("QWidget#equipBody{background:transparent;}");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(14, 14, 14, 0);
  col->setSpacing(0);
  auto* hint_row = new QHBoxLayout();
  auto* hint = text_label(body, "点进想换装备的英雄，按快捷键即可自动换装。", 11, false, pal("TXT_SECOND", "#9aa3b2"));
  hint->setObjectName("equipHint");
  hint->setWordWrap(true);
  hint->setMaximumWidth(360);
  hint_row->addWidget(hint, 1);
  QLabel* mode = text_label(body, "● 后台模式", 11, false, pal("TXT_OK", "#5fd48a"));
  mode->setObjectName("equipMode");
  // At the row's right end, however narrow the hint wraps.
  hint_row->addWidget(mode, 0, Qt::AlignRight);
  col->addLayout(hint_row);
  col->addSpacing(10);
  auto key_of = [&](const char* key, const char* fallback) {
    auto it = initial_.find(key);
    return it != initial_.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
  };
  auto interval_of = [&](const char* key) {
    auto it = initial_.find(key);
    return it != initial_.end() && it->is_number() ? entry_number(*it) : number_text(EQUIP_DEFAULT_INTERVAL);
  };
  _takeoff = _build_block(body, "脱装备", key_of("takeoff_hotkey", "z"), interval_of("takeoff_interval"));
  col->addSpacing(12);
  _puton = _build_block(body, "穿装备", key_of("puton_hotkey", "x"), interval_of("puton_interval"));
  col->addSpacing(12);
  col->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  add_ok_cancel_footer(this, outer, [this] { _ok(); });
  findChild<QPushButton*>("okButton")->setFont(ui_font(this, 13, true));
  findChild<QPushButton*>("cancelButton")->setFont(ui_font(this, 12));
}

std::pair<std::optional<Record>, std::string> EquipConfigDialog::_collect_block(const Block& block,
                                                                                const std::vector<Ratio>& coords,
                                                                                std::string_view name) const {
  std::string key = common::to_lower(common::strip(block.rec->get()));
  // The words for infinity and not-a-number read as numbers; the runs refuse
  // a wait that has no end.
  const std::optional<double> interval = common::parse_float(block.e_interval->text().toStdString());
  if (!interval) return {std::nullopt, std::string(name) + " 的点击间隔必须是数字"};
  if (*interval < 0.0) return {std::nullopt, std::string(name) + " 的点击间隔不能为负数"};
  return {equip_target_record(name, key, build_equip_macro(coords, *interval)), ""};
}

void EquipConfigDialog::_ok() {
  auto warn = [this](const std::string& text) { ui_kit::messagebox::showwarning("提示", qs(text), this); };
  auto off = _collect_block(_takeoff, {EQUIP_TAKEOFF_COORDS.begin(), EQUIP_TAKEOFF_COORDS.end()}, EQUIP_TAKEOFF);
  if (!off.first) return warn(off.second);
  auto on = _collect_block(_puton, {EQUIP_PUTON_COORDS.begin(), EQUIP_PUTON_COORDS.end()}, EQUIP_PUTON);
  if (!on.first) return warn(on.second);
  std::string k1 = (*off.first)["hotkey"].get<std::string>();
  std::string k2 = (*on.first)["hotkey"].get<std::string>();
  if (!k1.empty() && k1 == k2) return warn("脱装备和穿装备的快捷键不能相同");
  if (k1.empty() && k2.empty() &&
      !ui_kit::messagebox::askyesno(
          "未设快捷键", "脱装备和穿装备都没设快捷键，装备配置靠快捷键触发，保存后需在主界面补设。\n仍然保存吗？", this))
    return;
  result_ = std::vector<Record>{*off.first, *on.first};
  accept();
}

}  // namespace boost_forms
