#pragma once
// The fortress march acceleration set-up: start/stop key, cruise clicking,
// the wait before the march tap and the shared tail rows. Opens a stored
// "fortress" target (settings the tool refuses open as its defaults) and
// saves a new record its run reads.

#include "boost_forms/march_dialog.h"

namespace boost_forms {

class FortressAccelerationDialog : public SortieRushDialog {
 public:
  // Shows itself over `parent`, modal; `target` is only read.
  FortressAccelerationDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, const Record& target,
                             SaveCallback on_save = {});

  void _ok() override;

 private:
  void _build();
};

}  // namespace boost_forms
