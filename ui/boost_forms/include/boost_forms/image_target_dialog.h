#pragma once
// The dialog that adds or edits a plain image target: name, button picture,
// action text, cooldown and start/stop key. Save checks every field and
// hands back the record; nothing is written here.

#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include <nlohmann/json.hpp>

#include "os_bridge/keyboard.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace boost_forms {

class KeyRecorder;

using Record = nlohmann::ordered_json;

inline constexpr double DEFAULT_COOLDOWN = 3.0;
inline constexpr std::string_view MACRO_EXAMPLE = "click, wait 1.0, key q";
// Cruise tapping beside the monitor, as new targets carry it.
Record default_cruise();

// Why the action text is refused; empty when it is accepted.
using MacroCheck = std::function<std::string(const std::string& text)>;

class ImageTargetDialog : public QDialog {
 public:
  // `existing` fills the fields when a target is edited.
  ImageTargetDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, MacroCheck check,
                    const std::optional<Record>& existing = std::nullopt);

  QLineEdit* name_edit() const { return name_; }
  QLineEdit* image_edit() const { return image_; }
  QLineEdit* macro_edit() const { return macro_; }
  QDoubleSpinBox* cooldown_box() const { return cooldown_; }
  KeyRecorder* hotkey_recorder() const { return hotkey_; }
  QLabel* error_label() const { return error_; }
  // Where the picture browser opens; tests set the picked file.
  std::function<QString()> pick_image;

  // Checks the fields; the record when they are good, else shows why.
  std::optional<Record> try_save();
  const std::optional<Record>& result() const { return result_; }

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* image_ = nullptr;
  QLineEdit* macro_ = nullptr;
  QDoubleSpinBox* cooldown_ = nullptr;
  KeyRecorder* hotkey_ = nullptr;
  QLabel* error_ = nullptr;
  MacroCheck check_;
  std::optional<Record> result_;
};

}  // namespace boost_forms
