#pragma once
#include <functional>

class QApplication;

namespace frontdesk {

// Builds the main window hidden, shows it once complete, calls on_shown once
// it is on screen (the start-up service warms up from there), runs the event
// loop and returns its exit code.
namespace shell {
class MainWindow;
struct MainWindowOptions;
}  // namespace shell

// `adjust` changes the options before the build; `on_window` gets the
// window once built, before the event loop.
int run_main_window(QApplication& app, const std::function<void()>& on_shown,
                    const std::function<void(shell::MainWindowOptions&)>& adjust = {},
                    const std::function<void(shell::MainWindow&)>& on_window = {});

}  // namespace frontdesk
