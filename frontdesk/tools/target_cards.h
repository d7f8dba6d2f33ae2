#pragma once
// The function page's hotkey target cards and the component's place in the
// main window: the window owns the component, its cards render from the
// list, and the window row's menu picks the emulator window.

#include <memory>

#include "tools/hotkey_targets.h"

class QWidget;

namespace frontdesk::shell {
class MainWindow;
struct MainWindowOptions;
}  // namespace frontdesk::shell

namespace frontdesk::tools {

// The kind's label and palette colour name on a card.
std::pair<std::string, std::string> kind_badge(const TargetRecord& t);

// Between the window's actions, named before it is built, and the component
// made after.
struct HotkeyLink {
  HotkeyTargets* targets = nullptr;
  shell::MainWindow* window = nullptr;
  os_bridge::KeyboardModule* keyboard = nullptr;
};

// Adds the component's actions and its list's loader to the options, before
// the window is built: the window's build makes the component, owned by the
// window, loads the list and draws its cards.
std::shared_ptr<HotkeyLink> prepare_hotkey_actions(shell::MainWindowOptions& options,
                                                   os_bridge::KeyboardModule& keyboard);

// Once the window is built: wires the component to the window's menu and
// stops, binds the keys 80 ms and lists the windows 600 ms after it is shown.
HotkeyTargets& attach_hotkey_targets(shell::MainWindow& window, const std::shared_ptr<HotkeyLink>& link);

// Lists the emulator windows and fills the window row's menu.
void refresh_window_menu(shell::MainWindow& window, HotkeyTargets& targets, bool show_empty);

// The component the window owns; none before attach_hotkey_targets.
HotkeyTargets* hotkey_targets_of(shell::MainWindow& window);

std::string card_tooltip(const TargetRecord& t);

// A card's buttons: the plain image target opens its dialog; deleting asks.
void edit_target_from_card(shell::MainWindow& window, HotkeyTargets& targets, const TargetRecord& rec);
void delete_target_from_card(shell::MainWindow& window, HotkeyTargets& targets, const TargetRecord& rec);

// Rebuilds the cards from the list.
void _render_targets(shell::MainWindow& window, HotkeyTargets& targets);
// Opens the image target dialog: a new target, or the one at `index`.
void open_image_target_dialog(shell::MainWindow& window, HotkeyTargets& targets,
                              std::optional<std::size_t> index = std::nullopt);

}  // namespace frontdesk::tools
