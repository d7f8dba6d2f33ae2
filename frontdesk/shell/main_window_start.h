#pragma once
// Starting the main window: the run's look first, then the hidden build, then
// the one-step reveal.

#include <functional>
#include <string>

#include "shell/main_window.h"

class QApplication;

namespace frontdesk::shell {

// settings.json in the program's data folder, assets beside the program.
MainWindowFolders default_folders();

// The program's window icon, in the assets folder; every window gets it.
inline constexpr const char* APP_ICON_FILE = "app_icon.ico";

// Fixes the run's palette and installs the theme; before the first window.
void prepare_look(QApplication& app, bool glass_on, const std::filesystem::path& assets_dir);

// Shows the window 10 ms from now, placed by `place` (none: centred at its
// wanted size), then calls on_main_shown and `on_shown`. Shown with no window
// of the system behind it, it says so in the error log and the system's own
// box (where there is one) and ends the event loop with 1 instead; where
// `hand_on` answers true (one more start will be tried), it shows no box.
void reveal_main_window(MainWindow& window, std::function<void()> on_shown, std::function<void()> place = {},
                        std::function<bool()> hand_on = {});

int run_main_window(QApplication& app, MainWindowOptions options,
                    const std::function<void(MainWindow&)>& on_window = {}, std::function<bool()> hand_on = {});

// The box of a start that showed no window, in the system's own box.
void tell_unseen_start();

}  // namespace frontdesk::shell
