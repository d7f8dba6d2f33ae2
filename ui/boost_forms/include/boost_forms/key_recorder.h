#pragma once
// A field that records one key press (with its modifiers) in the keyboard
// service's notation: trimmed, lower case, modifiers first in the order ctrl,
// alt, shift, joined with "+" ("f8", "ctrl+z"). Esc cancels, Backspace and
// Delete clear.

#include <string>

#include <QPushButton>

class QKeyEvent;

namespace boost_forms {

// The service's name of a key press; empty for a modifier alone or a key
// without a name.
std::string key_name(int qt_key, Qt::KeyboardModifiers mods, const QString& text = {});

class KeyRecorder : public QPushButton {
 public:
  explicit KeyRecorder(QWidget* parent = nullptr, const std::string& key = {});
  std::string key() const { return key_; }
  void set_key(const std::string& key);
  bool recording() const { return recording_; }
  void start_recording();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void show_key();
  std::string key_;
  bool recording_ = false;
};

}  // namespace boost_forms
