#pragma once
// The main window's opener of the automation window: one window per main
// window, made on first use and raised on the mode asked for afterwards.

#include <optional>
#include <string>

namespace frontdesk::shell {
class MainWindow;
}

namespace frontdesk::hosting {

class HostingWindow;

// The automation window of `main`, made on `mode` (else the beast page while
// rallies run, else the hosting page), shown again on `mode` or, without one,
// on the page it had, and raised; none when it could not be made. Failures
// are in the main window's log.
HostingWindow* open_hosting_window(shell::MainWindow& main, const std::optional<std::string>& mode = std::nullopt);
// The same window on its beast or its mining page.
HostingWindow* open_beast_window(shell::MainWindow& main);
HostingWindow* open_mining_window(shell::MainWindow& main);

}  // namespace frontdesk::hosting
