#pragma once
// The teleport tool's form: its start/stop key (no cruise block), the wait
// before the confirm tap and the recognition timeout. Save checks the key,
// then the tool's own check, and hands a new target record to `on_save`
// after the form has closed.

#include <functional>

#include "boost_forms/accel_window.h"
#include "boost_forms/hotkey_cruise.h"

class QLineEdit;

namespace boost_forms {

class WarpFinderDialog : public HotkeyCruiseMixin, public AccelerationWindow {
 public:
  WarpFinderDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, Record target,
                   std::function<void(Record)> on_save);

  void _ok();

  Record target;
  std::function<void(Record)> on_save;
  QLineEdit* confirm_wait = nullptr;
  QLineEdit* timeout = nullptr;

 private:
  void _build();
};

}  // namespace boost_forms
