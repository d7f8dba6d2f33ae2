#pragma once
// The dialog that adds or edits a plain image target: name, button picture,
// command macro and cooldown. Confirming checks the fields in order, each
// refusal a "提示" warning that keeps the dialog as typed, and hands back the
// record; nothing is written here.

#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include <nlohmann/json.hpp>

#include "boost_forms/tool_records.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace boost_forms {

inline constexpr double DEFAULT_COOLDOWN = 3.0;
inline constexpr std::string_view MACRO_EXAMPLE = "click, wait 1.0, key q";
// The help under the macro field, one command a line.
inline constexpr std::string_view MACRO_HELP =
    "支持指令:\n• click (点击识别到的文字/图片)\n• click x y (点击绝对坐标)\n• key x (按键)\n• wait x (等待x秒)";

class ImageTargetDialog : public QDialog {
 public:
  // `existing` fills the fields when a target is edited.
  explicit ImageTargetDialog(QWidget* parent, const std::optional<Record>& existing = std::nullopt);

  QLineEdit* name_edit() const { return name_; }
  // Shows the picture's file name only; the user cannot type into it.
  QLineEdit* image_edit() const { return image_; }
  QLineEdit* macro_edit() const { return macro_; }
  QLineEdit* cooldown_edit() const { return cooldown_; }
  QPushButton* ok_button() const { return ok_; }
  // The chosen picture's full path.
  const std::string& image_path() const { return image_path_; }
  // Where the picture browser opens; tests set the picked file.
  std::function<QString()> pick_image;
  void _sel_img();

  // Checks the fields; the record of six keys when they are good, else
  // warns why.
  std::optional<Record> try_save();
  const std::optional<Record>& result() const { return result_; }

 protected:
  // The dialog binds no keys: Escape does not cancel, Return does not confirm.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* image_ = nullptr;
  QLineEdit* macro_ = nullptr;
  QLineEdit* cooldown_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::string image_path_;
  std::optional<Record> existing_;
  std::optional<Record> result_;
};

}  // namespace boost_forms
