#pragma once
// The bear hunt settings of the main window, wired into one hosting page: the
// bear schedule and groups its controller reads, the bear task's note and
// dialog.

#include <memory>

#include "ursa_form/bear_form.h"

namespace frontdesk::shell {
class MainWindow;
}

namespace frontdesk::hosting {

class HostingWindow;
struct BuiltController;

// The main window's "auto_bear"; the program keeps no hotkey targets yet.
std::shared_ptr<ursa_form::FormRoot> bear_root_of(shell::MainWindow& main);

// Wires the bear settings of the main window into the page's controller.
void wire_feature_settings(const BuiltController& built, HostingWindow& window, shell::MainWindow& main);

}  // namespace frontdesk::hosting
