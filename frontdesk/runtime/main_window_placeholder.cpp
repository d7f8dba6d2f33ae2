// Until the main window lands the program starts, logs and ends.
#include "shell/main_window_entry.h"

namespace frontdesk {

int run_main_window(QApplication&, const std::function<void()>& on_shown) {
  if (on_shown) on_shown();
  return 0;
}

}  // namespace frontdesk
