#include "boost_forms/hotkey_cruise.h"

#include <mutex>

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include "boost_forms/accel_window.h"
#include "boost_forms/bear_dialog.h"
#include "boost_forms/form_message.h"
#include "boost_forms/tool_records.h"
#include "boost_forms/key_recorder.h"
#include "common/json_values.h"
#include "common/text.h"
#include "ui_kit/kit.h"
#include "warp_finder/settings_values.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

QString pal(const char* name, const char* fallback) { return qs(ui_kit::palette_value(name, fallback)); }

void label_look(QLabel* l, const char* color, const char* fallback) {
  l->setStyleSheet(QString("QLabel{color:%1;background:transparent;}").arg(pal(color, fallback)));
}

QBoxLayout* box_of(QWidget* parent) {
  auto* box = qobject_cast<QBoxLayout*>(parent->layout());
  if (!box) box = new QVBoxLayout(parent);
  return box;
}

QFrame* section_card(QWidget* parent) {
  auto* c = new QFrame(parent);
  c->setObjectName("sectionCard");
  c->setStyleSheet(QString("QFrame#sectionCard{background:%1;border-radius:8px;}").arg(pal("GLASS_CARD", "#1b1f27")));
  return c;
}

}  // namespace

struct HotkeyCruiseMixin::Recording {
  std::mutex mutex;
  std::optional<os_bridge::KeyHandle> handle;
  bool ended = false;
  // Takes the handle once; later calls get none.
  std::optional<os_bridge::KeyHandle> end() {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    return std::exchange(handle, std::nullopt);
  }
};

double cruise_interval_text(const std::string& text) {
  try {
    return warp_finder::to_real(Record(text), "interval");
  } catch (const std::invalid_argument&) {
    return 0.1;
  }
}

HotkeyCruiseMixin::~HotkeyCruiseMixin() {
  // The widgets may be gone already: only the hook is released here.
  if (!rec_ || !keyboard_) return;
  if (auto h = rec_->end()) {
    try {
      keyboard_->unhook(*h);
    } catch (...) {
    }
  }
}

void HotkeyCruiseMixin::_build_hotkey_cruise_section(QWidget* parent, const std::optional<std::string>& hotkey,
                                                     const std::optional<Record>& cruise, bool with_cruise) {
  owner_ = parent->window();
  QBoxLayout* col = box_of(parent);
  Record merged = default_cruise();
  if (cruise && cruise->is_object()) common::update_members(merged, *cruise);
  _with_cruise = with_cruise;
  _hotkey_value = common::to_lower(common::strip(hotkey.value_or("")));
  _recording_hotkey = false;
  rec_.reset();

  auto* head = form_label(parent, "启停快捷键:", 13, true);
  col->addSpacing(4);
  col->addWidget(head);
  QFrame* hk_card = section_card(parent);
  auto* hk_row = new QHBoxLayout(hk_card);
  hk_row->setContentsMargins(10, 8, 10, 8);
  hk_row->setSpacing(0);
  hk_row->addWidget(form_label(hk_card, "当前:"));
  hk_row->addSpacing(4);
  lbl_hotkey = new QLabel(hk_card);
  lbl_hotkey->setObjectName("hotkeyLabel");
  lbl_hotkey->setFont(form_font(hk_card, 13, true));
  lbl_hotkey->setFixedWidth(90);
  hk_row->addWidget(lbl_hotkey);
  hk_row->addSpacing(10);
  btn_record = ui_kit::button(
      hk_card, "点击设置", [this] { _start_record_hotkey(); }, "primary", 110);
  btn_record->setObjectName("recordHotkey");
  btn_record->setFont(form_font(hk_card, 12));
  hk_row->addWidget(btn_record);
  hk_row->addSpacing(6);
  btn_clear_hotkey = ui_kit::button(
      hk_card, "清除", [this] { _clear_hotkey(); }, "secondary", 56);
  btn_clear_hotkey->setObjectName("clearHotkey");
  btn_clear_hotkey->setFont(form_font(hk_card, 12));
  hk_row->addWidget(btn_clear_hotkey);
  hk_row->addStretch(1);
  // 2 below the heading and 2 above the card.
  col->addSpacing(2 + 2);
  col->addWidget(hk_card);
  show_key();
  if (!with_cruise) return;

  col->addSpacing(14);
  col->addWidget(form_label(parent, "巡航连点:", 13, true));
  QFrame* cr_card = section_card(parent);
  auto* cr_col = new QVBoxLayout(cr_card);
  cr_col->setContentsMargins(10, 8, 10, 8);
  // The gaps below the switch (2) and the interval row (4) are set one by one.
  cr_col->setSpacing(0);
  cruise_enabled_var = new QCheckBox("启用巡航连点", cr_card);
  cruise_enabled_var->setObjectName("cruiseEnabled");
  cruise_enabled_var->setFont(form_font(cr_card, 12));
  cruise_enabled_var->setStyleSheet(QString("QCheckBox{color:%1;}").arg(pal("TXT_PRIMARY", "#e8eaf0")));
  cruise_enabled_var->setChecked(merged["enabled"] == true);
  cr_col->addWidget(cruise_enabled_var);
  cr_col->addSpacing(2);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  row->addWidget(form_label(cr_card, "间隔(秒):"));
  row->addSpacing(4);
  e_cruise_interval = form_entry(cr_card, qs(entry_number(merged["interval"])), 60);
  e_cruise_interval->setObjectName("cruiseInterval");
  row->addWidget(e_cruise_interval);
  row->addSpacing(14);
  row->addWidget(form_label(cr_card, "模式:"));
  row->addSpacing(4);
  cruise_mode_var2 = new QComboBox(cr_card);
  cruise_mode_var2->setObjectName("cruiseMode");
  cruise_mode_var2->setFont(form_font(cr_card, 12));
  cruise_mode_var2->setFixedWidth(100);
  cruise_mode_var2->addItems({CRUISE_MODE_MOUSE, CRUISE_MODE_KEYS});
  // A stored mode that is not one of the two still shows as stored.
  QString mode = qs(merged["mode"].is_string() ? merged["mode"].get<std::string>() : std::string(CRUISE_MODE_MOUSE));
  if (cruise_mode_var2->findText(mode) < 0) cruise_mode_var2->addItem(mode);
  cruise_mode_var2->setCurrentText(mode);
  row->addWidget(cruise_mode_var2);
  row->addStretch(1);
  cr_col->addLayout(row);
  cr_col->addSpacing(4);
  cr2 = new QWidget(cr_card);
  cr2->setObjectName("cruiseKeyRow");
  auto* keys_row = new QHBoxLayout(cr2);
  keys_row->setContentsMargins(0, 0, 0, 0);
  keys_row->setSpacing(0);
  keys_row->addWidget(form_label(cr2, "连点按键:"));
  keys_row->addSpacing(4);
  rec_cruise_keys =
      new KeyRecorder(cr2, keyboard_, merged["keys"].is_string() ? merged["keys"].get<std::string>() : "", true, 120);
  rec_cruise_keys->setObjectName("cruiseKeys");
  keys_row->addWidget(rec_cruise_keys);
  keys_row->addStretch(1);
  cr_col->addWidget(cr2);
  col->addSpacing(2 + 2);
  col->addWidget(cr_card);
  QObject::connect(cruise_enabled_var, &QCheckBox::toggled, cr_card, [this] { _refresh_cruise_section(); });
  QObject::connect(cruise_mode_var2, &QComboBox::currentTextChanged, cr_card, [this] { _refresh_cruise_section(); });
  _refresh_cruise_section();
}

void HotkeyCruiseMixin::_refresh_cruise_section() {
  if (!_with_cruise || !cruise_enabled_var) return;
  bool on = cruise_enabled_var->isChecked();
  bool keys_mode = cruise_mode_var2->currentText() == CRUISE_MODE_KEYS;
  e_cruise_interval->setEnabled(on);
  // Hidden, the recorder keeps its keys; the row's label stays.
  rec_cruise_keys->setVisible(on && keys_mode);
}

std::pair<std::string, Record> HotkeyCruiseMixin::_collect_hotkey_cruise() const {
  std::string hk = common::to_lower(common::strip(_hotkey_value));
  if (!_with_cruise || !cruise_enabled_var) return {hk, off_cruise()};
  Record c = Record::object();
  c["enabled"] = cruise_enabled_var->isChecked();
  c["interval"] = cruise_interval_text(e_cruise_interval->text().toStdString());
  c["mode"] = cruise_mode_var2->currentText().toStdString();
  c["keys"] = common::strip(rec_cruise_keys->get());
  return {hk, c};
}

void HotkeyCruiseMixin::show_key() {
  if (!lbl_hotkey) return;
  if (_hotkey_value.empty()) {
    lbl_hotkey->setText("未设置");
    label_look(lbl_hotkey, "TXT_MUTED", "#7d8494");
  } else {
    lbl_hotkey->setText(qs(common::to_upper(_hotkey_value)));
    label_look(lbl_hotkey, "TXT_OK", "#4ec27d");
  }
}

void HotkeyCruiseMixin::idle_look() {
  if (!btn_record) return;
  btn_record->setText("点击设置");
  ui_kit::set_button_kind(btn_record, "primary");
  btn_record->setFixedWidth(110);
}

bool HotkeyCruiseMixin::hook_installed() const {
  if (!rec_) return false;
  std::lock_guard<std::mutex> lock(rec_->mutex);
  return rec_->handle.has_value();
}

void HotkeyCruiseMixin::_start_record_hotkey() {
  if (_recording_hotkey) return;
  _recording_hotkey = true;
  btn_record->setText("请按键…(Esc取消)");
  ui_kit::set_button_kind(btn_record, "danger");
  // 110 px cut the recording's text: while it shows, the button is as wide
  // as the text needs in the font this machine has.
  btn_record->setFixedWidth(ui_kit::button_width_for(btn_record, {btn_record->text()}, 110));
  lbl_hotkey->setText("录制中");
  label_look(lbl_hotkey, "TXT_WARN", "#e0a340");
  auto rec = std::make_shared<Recording>();
  rec_ = rec;
  QPointer<QWidget> owner = owner_;
  os_bridge::KeyboardModule* kb = keyboard_;
  try {
    if (!kb) throw std::runtime_error("键盘服务不可用");
    // The hook's thread reads the event, removes the hook once and posts the
    // name; it touches no widget.
    os_bridge::KeyHandle h = kb->hook([rec, owner, kb, this](const os_bridge::KeyEvent& e) {
      if (e.event_type != "down") return;
      std::string name = common::to_lower(e.name);
      {
        std::lock_guard<std::mutex> lock(rec->mutex);
        if (rec->ended) return;
      }
      if (auto handle = rec->end()) {
        try {
          kb->unhook(*handle);
        } catch (...) {
        }
      }
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [rec, owner, name, this] {
            // Closed meanwhile, or a newer recording started: nothing to finish.
            if (!owner || rec_ != rec) return;
            _finish_record(name);
          },
          Qt::QueuedConnection);
    });
    bool late = false;
    {
      std::lock_guard<std::mutex> lock(rec->mutex);
      // A key pressed before hook() returned already ended the recording.
      if (rec->ended)
        late = true;
      else
        rec->handle = h;
    }
    if (late) {
      try {
        kb->unhook(h);
      } catch (...) {
      }
    }
  } catch (const std::exception& e) {
    rec_.reset();
    _recording_hotkey = false;
    idle_look();
    show_key();
    ui_kit::messagebox::showwarning("提示", qs(std::string("无法录制快捷键: ") + e.what()), owner_);
  }
}

void HotkeyCruiseMixin::_finish_record(const std::string& name) {
  _recording_hotkey = false;
  rec_.reset();
  idle_look();
  if (!name.empty() && name != "esc") _hotkey_value = name;
  show_key();
}

void HotkeyCruiseMixin::_set_hotkey(const std::string& value) {
  _hotkey_value = common::to_lower(common::strip(value));
  show_key();
}

void HotkeyCruiseMixin::_clear_hotkey() {
  _hotkey_value.clear();
  if (!lbl_hotkey) return;
  lbl_hotkey->setText("未设置");
  label_look(lbl_hotkey, "TXT_MUTED", "#7d8494");
}

void HotkeyCruiseMixin::_release_record_hook() {
  if (!rec_) return;
  std::shared_ptr<Recording> rec = std::exchange(rec_, nullptr);
  if (auto h = rec->end()) {
    try {
      if (keyboard_) keyboard_->unhook(*h);
    } catch (...) {
    }
  }
}

}  // namespace boost_forms
