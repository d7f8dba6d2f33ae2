#pragma once
// The quick-claim preset in the function page: a quick-claim card exports
// its target to a preset file, the cards row imports one as a new target.

#include <cstddef>
#include <functional>
#include <string>

#include "tools/hotkey_targets.h"

class QWidget;

namespace frontdesk::shell {
class MainWindow;
}

namespace frontdesk::tools {

// The file dialogs the two buttons ask; tests answer them. An empty answer
// is a cancel.
struct PresetFileDialogs {
  std::function<std::string(QWidget* parent)> open;
  std::function<std::string(QWidget* parent, const std::string& suggested_name)> save;
};
PresetFileDialogs& preset_file_dialogs();

// Writes the quick-claim target at `index` to a file the user names.
void export_claim_preset_of(shell::MainWindow& window, HotkeyTargets& targets, std::size_t index);
// Reads a preset the user picks and adds its target: a namesake gets a
// numbered name, a start key another target holds is left unset.
void import_claim_preset(shell::MainWindow& window, HotkeyTargets& targets);

}  // namespace frontdesk::tools
