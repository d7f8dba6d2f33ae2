#pragma once
// The bear squad groups: one to six cards (name, start/stop key, queue slot)
// and the delay and page wait all groups share. OK checks every field and
// leaves one bear target record per group in result().

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "boost_forms/tool_records.h"
#include "os_bridge/keyboard.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace boost_forms {

class KeyRecorder;

inline constexpr int BEAR_MAX_GROUPS = 6;

// What the bear hunt fixes: the slot keys and the two defaults.
struct BearDefaults {
  std::vector<std::string> slot_keys;
  double delay = 0.15;
  double wait = 30.0;
};

class BearConfigDialog : public QDialog {
 public:
  struct Group {
    QFrame* card = nullptr;
    QLabel* title_lbl = nullptr;
    QLineEdit* e_name = nullptr;
    KeyRecorder* rec_hotkey = nullptr;
    QButtonGroup* slot_buttons = nullptr;
    std::string slot_var;
  };

  BearConfigDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, BearDefaults defaults,
                   const Record& initial = Record::object());

  void _add_group(const Record& data = Record::object());
  void _del_group(std::size_t index);
  void _renumber_groups();
  void _update_add_btn();
  void _ok();

  const std::optional<std::vector<Record>>& result() const { return result_; }
  const std::vector<Group>& groups() const { return _groups; }
  void set_slot(std::size_t index, const std::string& slot);
  QLineEdit* e_delay = nullptr;
  QLineEdit* e_wait = nullptr;
  QPushButton* btn_add = nullptr;

 protected:
  // Escape closes nothing: the two buttons confirm and cancel.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void _build();

  os_bridge::KeyboardModule* keyboard_;
  BearDefaults defaults_;
  Record initial_;
  std::vector<Group> _groups;
  QVBoxLayout* groups_container_ = nullptr;
  std::optional<std::vector<Record>> result_;
};

}  // namespace boost_forms
