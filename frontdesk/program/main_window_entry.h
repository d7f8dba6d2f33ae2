#pragma once
#include <functional>

class QApplication;

namespace frontdesk {

// Builds the main window hidden, shows it once complete, arms its start-up
// timers once it is on screen, runs the event loop and returns its exit code.
namespace shell {
class MainWindow;
struct MainWindowOptions;
}  // namespace shell

// `adjust` changes the options before the build; `on_window` gets the
// window once built, before the event loop; `hand_on`, asked when the system
// made no window, answers whether one more start will be tried instead of the box.
int run_main_window(QApplication& app, const std::function<void(shell::MainWindowOptions&)>& adjust = {},
                    const std::function<void(shell::MainWindow&)>& on_window = {}, std::function<bool()> hand_on = {});

}  // namespace frontdesk
