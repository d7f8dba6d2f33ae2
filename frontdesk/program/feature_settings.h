#pragma once
// The bear hunt and attack protection settings of the main window, wired into
// one hosting page: the bear schedule and groups its controller reads, the
// bear task's note and dialog, and the protection dialog behind its link.

#include <memory>

#include "autopilot/shield_settings.h"
#include "ursa_form/bear_form.h"

namespace frontdesk::shell {
class MainWindow;
}

namespace frontdesk::hosting {

class HostingWindow;
struct BuiltController;
struct SharedPresets;

// The main window's "auto_bear"; the program keeps no hotkey targets yet.
std::shared_ptr<ursa_form::FormRoot> bear_root_of(shell::MainWindow& main);
// The page's copy of "auto_shield", written back through its settings save.
std::shared_ptr<aegis_widget::ShieldRoot> shield_root_of(std::shared_ptr<SharedPresets> presets);

// Wires the bear and shield settings of the main window into the page's controller.
void wire_feature_settings(const BuiltController& built, HostingWindow& window, shell::MainWindow& main);

}  // namespace frontdesk::hosting
