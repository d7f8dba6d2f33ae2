#pragma once
// The two equipment targets: a start/stop key and a tap interval each; the
// tap points are fixed. OK checks both blocks and leaves the two records,
// take-off first, in result().

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "boost_forms/tool_records.h"
#include "os_bridge/keyboard.h"

class QLineEdit;

namespace boost_forms {

class KeyRecorder;

class EquipConfigDialog : public QDialog {
 public:
  struct Block {
    KeyRecorder* rec = nullptr;
    QLineEdit* e_interval = nullptr;
  };

  EquipConfigDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, const Record& initial = Record::object());

  // The record, or the message that refuses the block.
  std::pair<std::optional<Record>, std::string> _collect_block(const Block& block, const std::vector<Ratio>& coords,
                                                               std::string_view name) const;
  void _ok();

  const std::optional<std::vector<Record>>& result() const { return result_; }
  const Block& takeoff() const { return _takeoff; }
  const Block& puton() const { return _puton; }

 protected:
  // Escape closes nothing: the two buttons confirm and cancel.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void _build();
  Block _build_block(QWidget* parent, const QString& title, const std::string& hotkey, const std::string& interval);

  os_bridge::KeyboardModule* keyboard_;
  Record initial_;
  Block _takeoff, _puton;
  std::optional<std::vector<Record>> result_;
};

}  // namespace boost_forms
