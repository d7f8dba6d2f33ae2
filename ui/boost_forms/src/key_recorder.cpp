#include "boost_forms/key_recorder.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace boost_forms {

namespace {

std::string base_name(int k, const QString& text) {
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return "f" + std::to_string(k - Qt::Key_F1 + 1);
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (k - Qt::Key_A)));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (k - Qt::Key_0)));
  switch (k) {
    case Qt::Key_Space:
      return "space";
    case Qt::Key_Tab:
      return "tab";
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "enter";
    case Qt::Key_Up:
      return "up";
    case Qt::Key_Down:
      return "down";
    case Qt::Key_Left:
      return "left";
    case Qt::Key_Right:
      return "right";
    case Qt::Key_Home:
      return "home";
    case Qt::Key_End:
      return "end";
    case Qt::Key_PageUp:
      return "page up";
    case Qt::Key_PageDown:
      return "page down";
    case Qt::Key_Insert:
      return "insert";
    default:
      break;
  }
  // Punctuation keys by the character they type, when it is one ASCII mark.
  if (text.size() == 1 && text[0].unicode() > 32 && text[0].unicode() < 127 && text != "+")
    return QString(text[0]).toLower().toStdString();
  return "";
}

}  // namespace

std::string key_name(int qt_key, Qt::KeyboardModifiers mods, const QString& text) {
  std::string base = base_name(qt_key, text);
  if (base.empty()) return "";
  std::string out;
  if (mods & Qt::ControlModifier) out += "ctrl+";
  if (mods & Qt::AltModifier) out += "alt+";
  if (mods & Qt::ShiftModifier) out += "shift+";
  return out + base;
}

KeyRecorder::KeyRecorder(QWidget* parent, const std::string& key) : QPushButton(parent), key_(key) {
  setObjectName("keyRecorder");
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] { start_recording(); });
  show_key();
}

void KeyRecorder::set_key(const std::string& key) {
  key_ = key;
  recording_ = false;
  show_key();
}

void KeyRecorder::start_recording() {
  recording_ = true;
  setText("请按下按键…");
  setFocus(Qt::OtherFocusReason);
}

void KeyRecorder::show_key() { setText(key_.empty() ? QString("点击录制") : QString::fromStdString(key_).toUpper()); }

void KeyRecorder::keyPressEvent(QKeyEvent* event) {
  if (!recording_) {
    QPushButton::keyPressEvent(event);
    return;
  }
  int k = event->key();
  if (k == Qt::Key_Escape) {
    recording_ = false;
    show_key();
    return;
  }
  if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
    set_key("");
    return;
  }
  std::string name = key_name(k, event->modifiers(), event->text());
  if (name.empty()) return;  // a modifier alone: wait for the key it goes with
  set_key(name);
}

void KeyRecorder::focusOutEvent(QFocusEvent* event) {
  if (recording_) {
    recording_ = false;
    show_key();
  }
  QPushButton::focusOutEvent(event);
}

}  // namespace boost_forms
