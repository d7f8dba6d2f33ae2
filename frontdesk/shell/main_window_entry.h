#pragma once
#include <functional>

class QApplication;

namespace frontdesk {

// Builds the main window hidden, shows it once complete, calls on_shown once
// it is on screen (the start-up service warms up from there), runs the event
// loop and returns its exit code.
int run_main_window(QApplication& app, const std::function<void()>& on_shown);

}  // namespace frontdesk
