#pragma once
// The size a dialog may take on the screen it opens on, one rule for every
// window of the program.

#include <optional>

#include <QSize>

class QWidget;

namespace ui_kit {

// A wanted dialog size capped at 80 px under the screen (never under 420);
// an unreadable screen counts as 1280 x 720. The screen is the whole screen,
// not its work area, in device pixels; the wanted size, and the size
// returned, in the window's own (logical) pixels, unscaled.
QSize fit_dialog_size(QSize want, std::optional<QSize> screen);

// The size of the screen the window is on (or the primary screen's), task
// bar included, in Qt's logical pixels; none when no screen can be read.
std::optional<QSize> logical_screen_size_of(const QWidget* window);
// That screen's display scale: device pixels per logical pixel (1.5 at
// 150 %); 1 when no screen can be read or its scale is not above 0.
double screen_scale_of(const QWidget* window);
// That screen in device pixels, as the size rules read it.
std::optional<QSize> screen_size_of(const QWidget* window);

}  // namespace ui_kit
