#pragma once
// The royal-city march acceleration set-up: start/stop key (no cruise), the
// march retry interval and countdown wait, the shared tail rows and the two
// test options. Opens a stored "castle" target and saves a new record its
// run reads; the form never carries `stop_only`.

#include "boost_forms/march_dialog.h"

class QCheckBox;

namespace boost_forms {

class CastleAccelerationDialog : public SortieRushDialog {
 public:
  // Shows itself over `parent`, modal; `target` is only read.
  CastleAccelerationDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, const Record& target,
                           SaveCallback on_save = {});

  void _ok() override;

  QCheckBox* follow_mouse_var = nullptr;
  QCheckBox* open_panel_only_var = nullptr;

 private:
  void _build();
};

}  // namespace boost_forms
