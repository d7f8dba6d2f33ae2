#pragma once
// The main window's opener of the automation window: one window per main
// window, made on first use and raised on the mode asked for afterwards.

#include <string>

namespace frontdesk::shell {
class MainWindow;
}

namespace frontdesk::hosting {

class HostingWindow;

// The automation window of `main`, shown on `mode`; none when it could not
// be made (the failure is in the main window's log).
HostingWindow* open_hosting_window(shell::MainWindow& main, const std::string& mode = "托管模式");

}  // namespace frontdesk::hosting
