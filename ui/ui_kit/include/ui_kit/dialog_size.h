#pragma once
// The size a dialog may take on the screen it opens on, one rule for every
// window of the program.

#include <optional>

#include <QSize>

class QWidget;

namespace ui_kit {

// A wanted dialog size capped at 80 px under the screen (never under 420);
// an unreadable screen counts as 1280 x 720. The screen is the whole screen,
// not its work area.
QSize fit_dialog_size(QSize want, std::optional<QSize> screen);

// The size of the screen the window is on (or the primary screen's), task
// bar included; none when no screen can be read.
std::optional<QSize> screen_size_of(const QWidget* window);

}  // namespace ui_kit
