#pragma once
// The start/stop key and cruise-click section the acceleration and
// quick-claim dialogs embed. The key is recorded, never typed: "点击设置"
// installs one keyboard hook, the first key press (not Esc) becomes the key,
// and the hook's thread only removes the hook and hands the name to the UI
// thread. The cruise block (check box, interval, mode, key list) is shown
// only with `with_cruise`.
//
// A dialog lists the mixin first among its bases (before
// AccelerationWindow), calls `_build_hotkey_cruise_section` once near the top
// of its form and `_collect_hotkey_cruise` on every save; closing the window
// removes a hook still waiting.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QPointer>

#include "boost_forms/tool_records.h"
#include "os_bridge/keyboard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace boost_forms {

class KeyRecorder;

inline constexpr const char* CRUISE_MODE_MOUSE = "鼠标点击";
inline constexpr const char* CRUISE_MODE_KEYS = "键盘按键";

class HotkeyCruiseMixin {
 public:
  virtual ~HotkeyCruiseMixin();
  HotkeyCruiseMixin(const HotkeyCruiseMixin&) = delete;
  HotkeyCruiseMixin& operator=(const HotkeyCruiseMixin&) = delete;

  // Packs the section into `parent` (whose layout is a QBoxLayout), after
  // what it holds. `cruise` may hold only some of the four keys; the rest
  // come from the default cruise block.
  void _build_hotkey_cruise_section(QWidget* parent, const std::optional<std::string>& hotkey = std::string(),
                                    const std::optional<Record>& cruise = std::nullopt, bool with_cruise = true);
  void _start_record_hotkey();
  void _finish_record(const std::string& name);
  void _clear_hotkey();
  // The key as a stored record gives it (trimmed, lower case), shown at once.
  void _set_hotkey(const std::string& value);
  void _refresh_cruise_section();
  // (the key trimmed and lower case, the cruise record); the switched-off
  // record, a new copy each time, without the cruise block.
  std::pair<std::string, Record> _collect_hotkey_cruise() const;
  // The section's part of closing the window (AccelerationWindow::destroy
  // and every other way out call it): removes a hook still installed,
  // ignoring errors of the removal.
  void _release_record_hook();

  bool _with_cruise = false;
  std::string _hotkey_value;
  bool _recording_hotkey = false;
  bool hook_installed() const;
  QLabel* lbl_hotkey = nullptr;
  QPushButton* btn_record = nullptr;
  QPushButton* btn_clear_hotkey = nullptr;
  // With the cruise block only.
  QCheckBox* cruise_enabled_var = nullptr;
  QLineEdit* e_cruise_interval = nullptr;
  QComboBox* cruise_mode_var2 = nullptr;
  QWidget* cr2 = nullptr;
  KeyRecorder* rec_cruise_keys = nullptr;

 protected:
  explicit HotkeyCruiseMixin(os_bridge::KeyboardModule* keyboard) : keyboard_(keyboard) {}
  os_bridge::KeyboardModule* section_keyboard() const { return keyboard_; }

 private:
  // Shared with the hook's thread: the handle, and whether the recording ended.
  struct Recording;
  void idle_look();
  void show_key();

  os_bridge::KeyboardModule* keyboard_;
  QPointer<QWidget> owner_;
  std::shared_ptr<Recording> rec_;
};

// The cruise interval text as the section reads it: a decimal number with
// blanks around allowed ("inf" too); 0.1 for text that spells no number.
double cruise_interval_text(const std::string& text);

}  // namespace boost_forms
