#include "boost_forms/bear_dialog.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "boost_forms/form_message.h"
#include "boost_forms/key_recorder.h"
#include "common/json_values.h"
#include "common/text.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

std::string pal(const char* name, const char* fallback) { return ui_kit::palette_value(name, fallback); }

// The dialog's three fonts: normal 12, bold 13 and small 11, in UI_FONT.
enum class Face { normal, bold, small };

QFont face_font(const QWidget* owner, Face face) {
  const QString family = qs(pal("UI_FONT", "Microsoft YaHei UI"));
  if (face == Face::bold) return ui_kit::cached_font(owner, family, 13, "bold");
  return ui_kit::cached_font(owner, family, face == Face::small ? 11 : 12);
}

QLabel* label(QWidget* parent, const QString& text, int width = 0, Face face = Face::normal,
              const char* color = nullptr) {
  auto* l = new QLabel(text, parent);
  if (width) l->setFixedWidth(width);
  l->setFont(face_font(l, face));
  l->setStyleSheet(qs("color:" + pal(color ? color : "TXT_PRIMARY", "#e8eaf0") + ";background:transparent;"));
  return l;
}

// A value the slot may come from: set, and not false, zero or empty text.
std::optional<std::string> slot_text(const Record& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || !common::json_truthy(*it)) return std::nullopt;
  return common::python_text(*it);
}

// Not-a-number is outside every range; infinity is too.
std::optional<double> entry_value(const QLineEdit* e) {
  const std::optional<double> v = common::parse_float(e->text().toStdString());
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

BearConfigDialog::BearConfigDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, BearDefaults defaults,
                                   const Record& initial)
    : QDialog(parent),
      keyboard_(keyboard),
      defaults_(std::move(defaults)),
      initial_(initial.is_object() ? initial : Record::object()) {
  setObjectName("bearConfigDialog");
  setWindowTitle("打熊配置");
  setStyleSheet(qs("QDialog#bearConfigDialog{background:" + pal("BG_BASE", "#12151b") + ";}"));
  ui_kit::apply_hooks(this);
  QSize size = fit_dialog_size(this, 560, 760);
  resize(size);
  setMinimumWidth(size.width());
  setMaximumWidth(size.width());
  _build();
  ui_kit::no_return_buttons(this);
}

void BearConfigDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void BearConfigDialog::_build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("bearBody");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setObjectName("bearBodyInner");
  body->setStyleSheet("QWidget#bearBodyInner{background:transparent;}");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(14, 14, 14, 0);
  col->setSpacing(0);
  auto* hint = label(body, "每组一个快捷键和一个队列(1~6)。", 0, Face::small, "TXT_SECOND");
  hint->setObjectName("bearHint");
  hint->setWordWrap(true);
  hint->setMaximumWidth(500);
  col->addWidget(hint);
  col->addSpacing(8);

  auto* shared = new QFrame(body);
  shared->setObjectName("bearShared");
  shared->setStyleSheet(qs("QFrame#bearShared{background:" + pal("GLASS_CARD", "#1b1f27") + ";border-radius:8px;}"));
  auto* sc = new QVBoxLayout(shared);
  sc->setContentsMargins(10, 8, 10, 8);
  sc->setSpacing(0);
  sc->addWidget(label(shared, "所有组共用:", 0, Face::bold));
  sc->addSpacing(2);
  auto number_row = [&](const QString& text, const char* key, double fallback) {
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addWidget(label(shared, text, 120));
    auto* e = new QLineEdit(shared);
    e->setFont(face_font(e, Face::normal));
    e->setFixedWidth(70);
    auto it = initial_.find(key);
    e->setText(qs(it != initial_.end() ? entry_number(*it) : number_text(fallback)));
    row->addSpacing(4);
    row->addWidget(e);
    row->addStretch(1);
    sc->addLayout(row);
    return e;
  };
  e_delay = number_row("选队列后延迟(秒):", "delay", defaults_.delay);
  e_delay->setObjectName("bearDelay");
  sc->addSpacing(4);
  e_wait = number_row("等出征页超时(秒):", "wait", defaults_.wait);
  e_wait->setObjectName("bearWait");
  col->addWidget(shared);
  col->addSpacing(10);

  auto* holder = new QWidget(body);
  holder->setObjectName("groupsContainer");
  groups_container_ = new QVBoxLayout(holder);
  // Every card keeps 10 below it, the last one too.
  groups_container_->setContentsMargins(0, 0, 0, 10);
  groups_container_->setSpacing(10);
  col->addWidget(holder);
  col->addSpacing(6);
  btn_add = ui_kit::button(
      body, "+ 再加一组", [this] { _add_group(); }, "primary");
  btn_add->setObjectName("addGroup");
  btn_add->setFont(face_font(btn_add, Face::bold));
  btn_add->setFixedHeight(32);
  col->addWidget(btn_add);
  col->addSpacing(10);
  col->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  add_ok_cancel_footer(this, outer, [this] { _ok(); });
  findChild<QPushButton*>("okButton")->setFont(face_font(this, Face::bold));
  findChild<QPushButton*>("cancelButton")->setFont(face_font(this, Face::normal));

  auto it = initial_.find("groups");
  if (it != initial_.end() && it->is_array() && !it->empty()) {
    for (const Record& g : *it) _add_group(g.is_object() ? g : Record::object());
  } else {
    _add_group();
  }
}

void BearConfigDialog::_add_group(const Record& data_in) {
  if (_groups.size() >= BEAR_MAX_GROUPS) {
    ui_kit::messagebox::showinfo("提示", "最多 6 组", this);
    return;
  }
  const Record data = data_in.is_object() ? data_in : Record::object();
  std::size_t n = _groups.size() + 1;
  Group g;
  QWidget* parent = groups_container_->parentWidget();
  g.card = new QFrame(parent);
  g.card->setObjectName("bearGroupCard");
  g.card->setStyleSheet(qs("QFrame#bearGroupCard{background:" + pal("GLASS_CARD", "#1b1f27") + ";border-radius:8px;}"));
  auto* c = new QVBoxLayout(g.card);
  c->setContentsMargins(12, 10, 12, 10);
  // Each row keeps 4 below it and the next 2 above.
  c->setSpacing(6);
  auto* head = new QHBoxLayout();
  g.title_lbl = label(g.card, "", 0, Face::bold, "TXT_SECOND");
  g.title_lbl->setObjectName("groupTitle");
  head->addWidget(g.title_lbl);
  head->addStretch(1);
  QFrame* card = g.card;
  auto* del = ui_kit::button(
      g.card, "删除本组",
      [this, card] {
        for (std::size_t i = 0; i < _groups.size(); ++i)
          if (_groups[i].card == card) return _del_group(i);
      },
      "danger", 70);
  del->setObjectName("deleteGroup");
  del->setFont(face_font(del, Face::small));
  del->setFixedWidth(70);
  del->setFixedHeight(26);
  head->addWidget(del);
  c->addLayout(head);

  auto* name_row = new QHBoxLayout();
  name_row->setSpacing(0);
  name_row->addWidget(label(g.card, "名称:", 80));
  g.e_name = new QLineEdit(g.card);
  g.e_name->setObjectName("groupName");
  g.e_name->setFont(face_font(g.e_name, Face::normal));
  auto name_it = data.find("name");
  g.e_name->setText(qs(name_it != data.end() ? common::python_text(*name_it) : "熊" + std::to_string(n)));
  name_row->addSpacing(4);
  name_row->addWidget(g.e_name, 1);
  c->addLayout(name_row);

  auto* key_row = new QHBoxLayout();
  key_row->setSpacing(0);
  key_row->addWidget(label(g.card, "启停快捷键:", 80));
  auto hk_it = data.find("hotkey");
  g.rec_hotkey = new KeyRecorder(g.card, keyboard_,
                                 hk_it != data.end() && hk_it->is_string() ? hk_it->get<std::string>() : "", false, 80);
  key_row->addSpacing(4);
  key_row->addWidget(g.rec_hotkey);
  key_row->addStretch(1);
  c->addLayout(key_row);

  std::string slot = slot_text(data, "slot").value_or(slot_text(data, "group_key").value_or(std::to_string(n)));
  if (std::find(defaults_.slot_keys.begin(), defaults_.slot_keys.end(), slot) == defaults_.slot_keys.end()) slot = "1";
  g.slot_var = slot;
  auto* slot_row = new QHBoxLayout();
  slot_row->setSpacing(0);
  slot_row->addWidget(label(g.card, "队列:", 80));
  slot_row->addSpacing(4);
  g.slot_buttons = new QButtonGroup(g.card);
  g.slot_buttons->setExclusive(true);
  auto* seg = new QFrame(g.card);
  seg->setObjectName("slotChooser");
  auto* seg_line = new QHBoxLayout(seg);
  seg_line->setContentsMargins(0, 0, 0, 0);
  seg_line->setSpacing(2);
  seg->setFixedWidth(240);
  std::string accent = pal("ACCENT", "#1f6fd1");
  for (std::size_t i = 0; i < defaults_.slot_keys.size(); ++i) {
    auto* b = new QPushButton(qs(defaults_.slot_keys[i]), seg);
    b->setObjectName(qs("slot_" + defaults_.slot_keys[i]));
    b->setCheckable(true);
    b->setFixedSize(38, 28);
    b->setFont(face_font(b, Face::normal));
    b->setChecked(defaults_.slot_keys[i] == slot);
    b->setStyleSheet(
        qs("QPushButton{background:" + pal("BTN_SEC", "#2a2f3a") + ";color:" + pal("TXT_PRIMARY", "#e8eaf0") +
           ";border:1px solid " + pal("BTN_SEC_BORDER", "#3a4150") +
           ";border-radius:6px;}QPushButton:checked{background:" + accent + ";border-color:" + accent + ";}"));
    g.slot_buttons->addButton(b, static_cast<int>(i));
    seg_line->addWidget(b);
  }
  QObject::connect(g.slot_buttons, &QButtonGroup::idClicked, this, [this, card](int id) {
    for (Group& row : _groups)
      if (row.card == card) row.slot_var = defaults_.slot_keys.at(static_cast<std::size_t>(id));
  });
  slot_row->addWidget(seg);
  slot_row->addStretch(1);
  c->addLayout(slot_row);
  groups_container_->addWidget(g.card);
  ui_kit::no_return_buttons(g.card);
  _groups.push_back(g);
  _renumber_groups();
  _update_add_btn();
}

void BearConfigDialog::set_slot(std::size_t index, const std::string& slot) {
  if (index >= _groups.size()) return;
  for (QAbstractButton* b : _groups[index].slot_buttons->buttons())
    if (b->text().toStdString() == slot) b->click();
}

void BearConfigDialog::_del_group(std::size_t index) {
  if (_groups.size() <= 1) {
    ui_kit::messagebox::showinfo("提示", "至少保留一组", this);
    return;
  }
  if (index >= _groups.size()) return;
  Group g = _groups[index];
  // The recorder's hook goes before its widgets do.
  g.rec_hotkey->_stop_record();
  g.card->hide();
  g.card->deleteLater();
  _groups.erase(_groups.begin() + static_cast<std::ptrdiff_t>(index));
  _renumber_groups();
  _update_add_btn();
}

void BearConfigDialog::_renumber_groups() {
  for (std::size_t i = 0; i < _groups.size(); ++i)
    _groups[i].title_lbl->setText(qs("第 " + std::to_string(i + 1) + " 组"));
}

void BearConfigDialog::_update_add_btn() {
  if (!btn_add) return;
  bool full = _groups.size() >= BEAR_MAX_GROUPS;
  btn_add->setEnabled(!full);
  btn_add->setText(full ? "已达上限 (6 组)" : "+ 再加一组");
}

void BearConfigDialog::_ok() {
  auto warn = [this](const std::string& text) { ui_kit::messagebox::showwarning("提示", qs(text), this); };
  auto delay = entry_value(e_delay);
  if (!delay || *delay < 0.0 || *delay > 5.0) return warn("选队列后延迟要填 0~5 之间的数字");
  auto wait = entry_value(e_wait);
  if (!wait || *wait < 0.5 || *wait > 60.0) return warn("等出征页超时要填 0.5~60 之间的数字");
  std::set<std::string> names, keys;
  std::vector<Record> out;
  bool any_key = false;
  for (std::size_t i = 0; i < _groups.size(); ++i) {
    const Group& g = _groups[i];
    std::string n = std::to_string(i + 1);
    std::string name = common::strip(g.e_name->text().toStdString());
    if (name.empty()) name = "打熊" + n;
    std::string hotkey = common::to_lower(common::strip(g.rec_hotkey->get()));
    if (!names.insert(name).second) return warn("组名重复: \"" + name + "\"，请改成不同名称");
    if (!hotkey.empty()) {
      if (!keys.insert(hotkey).second) return warn("第 " + n + " 组的快捷键与前面某组重复");
      any_key = true;
    }
    out.push_back(bear_target_record(name, hotkey, g.slot_var, *delay, *wait));
  }
  if (!any_key && !ui_kit::messagebox::askyesno(
                      "未设快捷键", "所有组都没设快捷键，打熊靠快捷键触发，保存后需在主界面补设。\n仍然保存吗？", this))
    return;
  result_ = out;
  accept();
}

}  // namespace boost_forms
