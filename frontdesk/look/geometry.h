#pragma once
// Window sizes and places: the main window's size rule, centring over a
// parent or the screen, and dialog sizes that fit small and high-DPI screens.
// Pure arithmetic; the Qt side reads the screen and applies the result.

#include <optional>

#include <QRect>
#include <QSize>

#include "ui_kit/dialog_size.h"

class QWidget;

namespace frontdesk::look {

// At most 980 x 720, at least 820 x 520, else 80 px less than the screen. An
// unreadable screen counts as 1280 x 720.
QSize main_window_size(std::optional<QSize> screen);

struct CenterInput {
  int want_w = 0;
  int want_h = 0;
  double scale = 1.0;           // not above 0 (or NaN) counts as 1.0
  QSize screen;                 // floors of 320 x 240 apply
  QSize requested;              // the content's own size, used when no size is wanted
  std::optional<QRect> parent;  // a shown parent's frame, when there is one
};

// The window's rectangle: centred across, a third down, wholly on the
// screen with at least 40 px free below it.
QRect center_geometry(const CenterInput& in);
// The parent a window is centred on: the inside of its parent's window while
// that is shown and not minimised; none otherwise.
std::optional<QRect> centring_parent(const QWidget* window);

// The dialog size rule and the screen it reads, shared with the dialogs of
// the libraries below the program.
using ui_kit::fit_dialog_size;
using ui_kit::screen_size_of;

// Centres a hidden window at `want` (device-independent pixels, as Qt
// scales them) over its shown parent or the screen.
void center_window(QWidget* window, QSize want);
// Sizes a dialog by fit_dialog_size and answers the size set.
QSize fit_dialog_geometry(QWidget* window, QSize want);

}  // namespace frontdesk::look
