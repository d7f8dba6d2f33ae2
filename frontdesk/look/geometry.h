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

// At most 980 x 720, at least 820 x 520, else 80 px less than the screen:
// the screen in device pixels, the size in the window's own (logical)
// pixels, which the display scale then enlarges. An unreadable screen counts
// as 1280 x 720.
QSize main_window_size(std::optional<QSize> screen);

// Sizes and places in device pixels: the screen's pixels, after the display
// scale.
struct CenterInput {
  int want_w = 0;  // logical; 1 or less: the content's own size
  int want_h = 0;
  double scale = 1.0;           // not above 0 (or NaN) counts as 1.0
  QSize screen;                 // floors of 320 x 240 apply
  QSize requested;              // the content's own size, used when no size is wanted
  std::optional<QRect> parent;  // a shown parent's inside, when there is one
};

// The scale the rule works with: `scale`, or 1.0 where it is not above 0.
double effective_scale(double scale);
// The window's rectangle in device pixels: the wanted size at the scale,
// centred across, a third down, wholly on the screen with at least 40 px
// free below it.
QRect center_geometry(const CenterInput& in);
// The parent a window is centred on: the inside of its parent's window while
// that is shown and not minimised, in logical pixels; none otherwise.
std::optional<QRect> centring_parent(const QWidget* window);
// What center_geometry reads of `window` at `scale`, in device pixels.
CenterInput center_input(const QWidget* window, QSize want, double scale);
// The rectangle `window` is given, back in Qt's logical pixels.
QRect centred_rect(const QWidget* window, QSize want, double scale);

// The dialog size rule and the screen it reads, shared with the dialogs of
// the libraries below the program.
using ui_kit::fit_dialog_size;
using ui_kit::logical_screen_size_of;
using ui_kit::screen_scale_of;
using ui_kit::screen_size_of;

// Centres a hidden window at `want` (logical pixels) over its shown parent
// or the screen, at its screen's display scale.
void center_window(QWidget* window, QSize want);
void center_window(QWidget* window, QSize want, double scale);
// Sizes a dialog by fit_dialog_size and answers the size set.
QSize fit_dialog_geometry(QWidget* window, QSize want);

}  // namespace frontdesk::look
