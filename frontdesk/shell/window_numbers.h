#pragma once
// The main window's one numbering of the emulator windows, which the hosting,
// mining and beast pages all show.

#include "ui_kit/window_numbers.h"

namespace frontdesk::shell {

class MainWindow;

// Made on first use as a child object of `main`.
ui_kit::WindowNumbers& window_numbers(MainWindow& main);

}  // namespace frontdesk::shell
