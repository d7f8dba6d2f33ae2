#include "boost_forms/key_recorder.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>

#include "boost_forms/accel_window.h"
#include "common/text.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

QString color(std::string_view name, std::string_view fallback) {
  return QString::fromStdString(ui_kit::palette_value(name, fallback));
}

}  // namespace

KeyRecorder::KeyRecorder(QWidget* parent, os_bridge::KeyboardModule* keyboard, const std::string& value, bool multi,
                         int width, std::function<void()> on_change)
    : QFrame(parent), multi_(multi), keyboard_(keyboard), on_change_(std::move(on_change)) {
  setObjectName("keyRecorder");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  lbl_ = new QLabel(this);
  lbl_->setObjectName("keyLabel");
  lbl_->setAlignment(Qt::AlignCenter);
  lbl_->setFont(form_font(this, 12, true));
  lbl_->setFixedSize(width, 28);
  row->addWidget(lbl_);
  row->addSpacing(6);
  btn_ = new QPushButton("录", this);
  btn_->setObjectName("recordKey");
  btn_->setFixedSize(40, 28);
  btn_->setFont(form_font(this, 12));
  row->addWidget(btn_);
  row->addSpacing(4);
  clear_ = new QPushButton("清", this);
  clear_->setObjectName("clearKey");
  clear_->setFont(form_font(this, 12));
  // No padding of the program's buttons: the character fills the key's 34 px.
  clear_->setStyleSheet(
      QString("QPushButton{background:%1;color:%2;border:none;border-radius:6px;padding:0;}"
              "QPushButton:hover{background:%3;}")
          .arg(color("BTN_SEC", "#2a2f3a"), color("TXT_PRIMARY", "#e8eaf0"), color("BTN_SEC_HOVER", "#343a47")));
  clear_->setFixedSize(34, 28);
  row->addWidget(clear_);
  row->addStretch(1);
  connect(btn_, &QPushButton::clicked, this, [this] { _start(); });
  connect(clear_, &QPushButton::clicked, this, [this] { _clear(); });
  set(value);
  button_look(false);
}

KeyRecorder::~KeyRecorder() {
  if (hook_ && keyboard_) {
    try {
      keyboard_->unhook(*hook_);
    } catch (...) {
    }
  }
  hook_.reset();
}

std::string KeyRecorder::get() const {
  if (!multi_) return keys_.empty() ? std::string() : keys_.front();
  return common::join(keys_, ",");
}

void KeyRecorder::set(const std::string& value) {
  keys_.clear();
  if (multi_) {
    for (const std::string& piece : common::split(value, ",")) {
      std::string k = common::to_lower(common::strip(piece));
      if (!k.empty()) keys_.push_back(k);
    }
  } else {
    std::string k = common::to_lower(common::strip(value));
    if (!k.empty()) keys_.push_back(k);
  }
  _refresh_label();
}

std::string KeyRecorder::_display() const {
  if (keys_.empty()) return "未设置";
  std::vector<std::string> up;
  for (const std::string& k : keys_) up.push_back(common::to_upper(k));
  return common::join(up, ",");
}

void KeyRecorder::_refresh_label(bool recording) {
  QString text = recording ? QString("按键中…") : QString::fromStdString(_display());
  QString fg = recording       ? color("TXT_WARN", "#e0a340")
               : keys_.empty() ? color("TXT_MUTED", "#7d8494")
                               : color("TXT_OK", "#4ec27d");
  lbl_->setText(text);
  lbl_->setStyleSheet(
      QString("QLabel{background:%1;color:%2;border-radius:6px;}").arg(color("GLASS_CARD2", "#262b36"), fg));
}

void KeyRecorder::button_look(bool recording) {
  btn_->setText(recording ? (multi_ ? "停" : "…") : "录");
  QString fill = recording ? color("DANGER", "#c0392b") : color("ACCENT", "#1f6fd1");
  QString hover = recording ? color("DANGER_HOVER", "#d64535") : color("ACCENT_HOVER", "#2b7de0");
  btn_->setStyleSheet(QString("QPushButton{background:%1;color:#ffffff;border:none;border-radius:6px;padding:0;}"
                              "QPushButton:hover{background:%2;}")
                          .arg(fill, hover));
}

void KeyRecorder::_start() {
  if (recording_) {
    _stop_record();
    return;
  }
  recording_ = true;
  if (!multi_) keys_.clear();
  button_look(true);
  _refresh_label(true);
  try {
    if (!keyboard_) throw std::runtime_error("no keyboard");
    QPointer<KeyRecorder> self(this);
    // The hook's thread touches no field: each name goes to the UI thread.
    hook_ = keyboard_->hook([self](const os_bridge::KeyEvent& e) {
      if (e.event_type != "down") return;
      std::string name = common::to_lower(e.name);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, name] {
            if (!self) return;
            if (name == "esc") {
              self->_stop_record();
            } else {
              self->_capture(name);
            }
          },
          Qt::QueuedConnection);
    });
  } catch (...) {
    recording_ = false;
    button_look(false);
    _refresh_label();
  }
}

void KeyRecorder::_capture(const std::string& name) {
  if (multi_) {
    if (std::find(keys_.begin(), keys_.end(), name) == keys_.end()) keys_.push_back(name);
    std::vector<std::string> up;
    for (const std::string& k : keys_) up.push_back(common::to_upper(k));
    lbl_->setText(QString::fromStdString(common::join(up, ",") + " …"));
    return;
  }
  keys_ = {name};
  _stop_record();
}

void KeyRecorder::_stop_record() {
  if (hook_) {
    try {
      if (keyboard_) keyboard_->unhook(*hook_);
    } catch (...) {
    }
    hook_.reset();
  }
  recording_ = false;
  button_look(false);
  _refresh_label();
  if (on_change_) {
    try {
      on_change_();
    } catch (...) {
    }
  }
}

void KeyRecorder::_clear() {
  if (recording_) _stop_record();
  keys_.clear();
  _refresh_label();
  if (on_change_) {
    try {
      on_change_();
    } catch (...) {
    }
  }
}

}  // namespace boost_forms
