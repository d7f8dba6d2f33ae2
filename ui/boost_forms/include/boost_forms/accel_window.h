#pragma once
// The window every acceleration dialog is: built while hidden, placed over
// its parent inside the screen and shown once, closed by Escape, "取消" or
// its frame without a result; `_finish` closes it and hands the result to
// the opener on the parent's event loop afterwards.
//
// A form derives from HotkeyCruiseMixin first and AccelerationWindow second,
// builds its widgets in a `_build` that its constructor hands to
// `_show_acceleration_dialog`, and ends a good save with `_finish(on_save,
// record)`. The helpers below give the forms one look.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <QCoreApplication>
#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

class QBoxLayout;
class QComboBox;
class QFont;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace boost_forms {

// The tools' own colours (the picker's tiles); the main window's constants of
// the same names are never read here.
inline constexpr std::string_view COLOR_FORTRESS = "#2f7ee0";
inline constexpr std::string_view COLOR_CASTLE = "#d48a2c";
inline constexpr std::string_view COLOR_FROST = "#2fa0c8";
inline constexpr std::string_view COLOR_TELEPORT = "#7b61d9";

class AccelerationWindow : public QDialog {
 public:
  explicit AccelerationWindow(QWidget* master);

  QWidget* master() const { return parentWidget(); }
  // Closes the window, then calls `callback(value)` from a 0 ms timer of
  // the parent; no callback only closes.
  template <class T, class V>
  void _finish(std::function<void(T)> callback, V value) {
    QWidget* parent = master();
    destroy();
    if (!callback) return;
    QTimer::singleShot(0, parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(QCoreApplication::instance()),
                       [callback = std::move(callback), value = std::move(value)]() mutable { callback(value); });
  }
  // Closes without a result; a second call does nothing.
  void destroy();
  // False once the window was closed by any way.
  bool exists() const { return !closed_; }
  static bool alive(const QPointer<AccelerationWindow>& w) { return w && w->exists(); }

  // Every way out (Escape, the frame, "取消", accept) ends here.
  void done(int r) override;

 private:
  bool closed_ = false;
};

// The dialog's place, all in device pixels: w and h scaled and capped by the
// screen (less 36 and 80), centred across the parent and a third of the free
// height down, kept inside the screen. Floor division, as a parent smaller than the dialog
// gives a negative offset before the clamp.
QRect acceleration_geometry(const QRect& parent, const QSize& screen, QSize want, double scale = 1.0);

// The screen a window is on: its top-left corner in Qt's units, its size in
// its own device pixels and how many of those one of Qt's units is. A screen
// that cannot be read is a 1280 x 720 one at scale 1.
struct DeviceScreen {
  QPoint origin{0, 0};
  QSize size{1280, 720};
  double scale = 1.0;
};
DeviceScreen device_screen_of(const QWidget* window);
// A rectangle of Qt's units on that screen in its device pixels, and back,
// each to the nearest pixel.
QRect to_device_pixels(const QRect& logical, const DeviceScreen& screen);
QRect to_logical_pixels(const QRect& device, const DeviceScreen& screen);

// Hides `win`, fits the size to the screen (the wanted size in Qt's units
// against the screen's device pixels), gives it the program's look, runs
// `build`, then on the next idle turn scales the size by the screen's scale,
// caps and places it over its parent in device pixels and shows it there
// (modal: over the parent only) with the keyboard focus.
void _show_acceleration_dialog(AccelerationWindow* win, const std::function<void()>& build, int width, int height,
                               bool modal = true);

// ---- helpers the forms share
// The UI font at `size` (bold or normal).
QFont form_font(const QWidget* owner, int size, bool bold = false);
// A label in the UI font; `color` is a palette name.
QLabel* form_label(QWidget* parent, const QString& text, int size = 12, bool bold = false,
                   const char* color = "TXT_PRIMARY");
// The dialog's outer column and its body (margins 14 left and right, 12
// above), scrolling vertically unless `scrolls` is false; the body's layout is
// a QVBoxLayout.
std::pair<QVBoxLayout*, QWidget*> form_scroll_body(QDialog* dialog, bool scrolls = true);
// A GLASS_CARD frame with a grid layout, added to `column`.
std::pair<QFrame*, QGridLayout*> form_grid_card(QWidget* parent, QBoxLayout* column);
// Puts `w` on a cell of `grid` with its own padding around it, as a cell
// of the settings tables pads each widget on its own; `align` empty centres
// it in the cell. The grid itself then has no spacing.
void form_grid_cell(QGridLayout* grid, QWidget* w, int row, int col, QMargins pad, Qt::Alignment align = {},
                    int col_span = 1);
// A text entry of `width` holding `text`.
QLineEdit* form_entry(QWidget* parent, const QString& text, int width = 95);
// "取消" left of "保存", both 86 wide, right-aligned under the body, 14 from
// the sides and 10 above and below.
void add_save_cancel_footer(QDialog* dialog, QBoxLayout* outer, std::function<void()> on_save);
// The "参数无效" warning over the dialog, returning once it was closed; the
// dialog stays as it was.
void warn_invalid(QWidget* dialog, const std::string& message);

}  // namespace boost_forms
