#pragma once
// The click-to-record key field: a label, the record button "录" and the
// clear button "清". Keys come from the keyboard object's hook, under the
// names the hotkeys are bound by; the hook's thread only hands each name to
// the UI thread. Single mode keeps one key, multi mode a list without repeats.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include "os_bridge/keyboard.h"

class QLabel;
class QPushButton;

namespace boost_forms {

class KeyRecorder : public QFrame {
 public:
  // `keyboard` none: recording cannot start and the field stays as it is.
  KeyRecorder(QWidget* parent, os_bridge::KeyboardModule* keyboard, const std::string& value = {}, bool multi = false,
              int width = 120, std::function<void()> on_change = {});
  ~KeyRecorder() override;

  std::string get() const;
  void set(const std::string& value);
  bool recording() const { return recording_; }
  const std::vector<std::string>& keys() const { return keys_; }
  QLabel* label() const { return lbl_; }
  QPushButton* record_button() const { return btn_; }
  QPushButton* clear_button() const { return clear_; }

  void _start();
  void _capture(const std::string& name);
  void _stop_record();
  void _clear();

 private:
  std::string _display() const;
  void _refresh_label(bool recording = false);
  void button_look(bool recording);

  bool multi_;
  std::vector<std::string> keys_;
  bool recording_ = false;
  std::optional<os_bridge::KeyHandle> hook_;
  os_bridge::KeyboardModule* keyboard_;
  std::function<void()> on_change_;
  QLabel* lbl_ = nullptr;
  QPushButton* btn_ = nullptr;
  QPushButton* clear_ = nullptr;
};

}  // namespace boost_forms
