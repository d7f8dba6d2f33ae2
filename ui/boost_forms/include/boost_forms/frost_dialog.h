#pragma once
// The frost-burn tool's form: the start/stop key with its cruise block, the
// wait before each click step, the tier-two taps' count and interval, and
// the queue row. Save
// checks the key and the cruise interval, then the tool's own check, and
// hands a new target record to `on_save` after the form has closed.

#include <functional>
#include <map>
#include <string>

#include "boost_forms/accel_window.h"
#include "boost_forms/hotkey_cruise.h"

class QComboBox;
class QLineEdit;

namespace boost_forms {

class RimeRushDialog : public HotkeyCruiseMixin, public AccelerationWindow {
 public:
  RimeRushDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, Record target,
                 std::function<void(Record)> on_save);

  void _ok();

  Record target;
  std::function<void(Record)> on_save;
  std::map<std::string, QLineEdit*> wait_entries;
  QLineEdit* count = nullptr;
  QLineEdit* interval = nullptr;
  QComboBox* queue_row_var = nullptr;

 private:
  void _build();
};

}  // namespace boost_forms
