#pragma once
// The widget kit the program's windows are built from. Every call runs on the
// UI thread.

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialog;
class QFrame;
class QGridLayout;
class QMessageBox;
class QPushButton;
class QWidget;

class QTextEdit;

namespace ui_kit {

class Scheduler;

// UTF-8 text as a QString.
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// ---- palette and hooks
// Sets each named palette or font value; later configure calls add to and
// replace earlier ones.
void configure(const std::vector<std::pair<std::string, std::string>>& values);
// The configured values by name.
const std::map<std::string, std::string>& PALETTE();
// The configured value of `name`, or `fallback` when none was configured.
std::string palette_value(std::string_view name, std::string_view fallback);
// The configured colour of `name` ("TXT_OK"), else the dark theme's own;
// a "#rrggbb" name is itself.
std::string colour(std::string_view name);

using WindowHook = std::function<void(QWidget*)>;
// The window look (glass) and the program icon, applied by the kit to every
// window it reveals or builds. Either may be empty.
void set_hooks(WindowHook glass, WindowHook icon);
void apply_hooks(QWidget* window);
// The glass hook alone (never throws).
void apply_glass_hook(QWidget* window);
// Set on a window once apply_hooks ran for it.
inline constexpr const char* kit_look_property = "kitLookApplied";

// ---- fonts
// The same arguments give the same font; fonts are built once per key.
// `weight` is "bold" or "normal".
QFont cached_font(const QWidget* owner, const QString& family, int size, std::string_view weight = "normal",
                  bool underline = false);
// Distinct fonts built so far (tests).
std::size_t cached_font_count();
// The width `label` needs to show its text on one line in the font this
// system gives it (a missing font's stand-in may run wider): the text's
// advance, the label's margins and two pixels more, since a wrapping label
// breaks a line given exactly its advance. 0 for an empty label.
int one_line_width(const QLabel* label);
// The width `button` needs to show each of `texts` whole on one line in its
// font, within its style's padding and border; at least `at_least`.
int button_width_for(QPushButton* button, const QStringList& texts, int at_least = 0);
// Whether `button` shows its current text whole.
bool button_text_fits(const QPushButton* button);
// Whether `menu` shows each of its entries whole in its field, within its
// style's padding, border and drop-down arrow.
bool menu_text_fits(const QComboBox* menu);
// A large insert into a text box is laid out in steps on later timer turns,
// and until then its scroll range is a guess: this finishes the layout now,
// so a rule that follows the end or keeps a place uses the real range.
void settle_text_layout(QTextEdit* box);

// ---- option menus
// Shows `text` in `menu`: the choice of that text, or, when the menu does not
// offer it (a stored value outside its choices), the text itself with no
// choice picked; the list keeps only the choices, and a pick replaces it.
void show_menu_text(QComboBox* menu, const QString& text);
// The text `menu` shows: its choice, or the text shown in place of one.
QString menu_text(const QComboBox* menu);

// ---- windows
// While held, the window does not repaint; it repaints once on release,
// also when an exception passes through. Holds no lock.
class FreezeRedraw {
 public:
  explicit FreezeRedraw(QWidget* window);
  ~FreezeRedraw();
  FreezeRedraw(const FreezeRedraw&) = delete;
  FreezeRedraw& operator=(const FreezeRedraw&) = delete;

 private:
  QPointer<QWidget> window_;
  bool was_enabled_ = true;
};

// A shown window that lies off every screen (a screen unplugged since, a
// stored position of another desktop) is moved onto the nearest one, and a
// minimised one is restored.
void _ensure_visible(QWidget* window);

// Makes the hidden `window` transient for `parent`'s window only while that
// is viewable (shown, not minimised); otherwise it is an ordinary top-level
// window, whoever owns it. Decided now, before the window is shown.
void transient_while_viewable(QWidget* window, QWidget* parent);

// Calls `prepare` while the hidden window is still invisible, applies the
// hooks, shows the window in one step, applies the glass hook once more on
// the shown window, then calls `after_shown`. True when the window is visible
// afterwards. Exceptions of the callbacks reach the caller.
bool reveal_atomically(QWidget* window, const std::function<void()>& prepare, const std::function<void()>& after_shown);

// Where the kit's windows report a failure they survived (the program gives
// its error log); none by default.
using ErrorRecorder = std::function<void(std::string_view doing, std::exception_ptr error)>;
void set_error_recorder(ErrorRecorder recorder);
// Hands a failure a window survived to the recorder (never throws).
void record_error(std::string_view doing, std::exception_ptr error);

// reveal_atomically, and when that throws, the failure recorded under
// `doing` and the window still shown: plainly at (40, 40), at `want` when it
// is larger than 1 x 1 each way, without the look's hooks and without
// modality (no grab). True when the window is visible afterwards; never
// throws.
bool reveal_or_show_plainly(QWidget* window, QSize want, const std::function<void()>& prepare,
                            const std::function<void()>& after_shown, std::string_view doing);

// ---- dialogs
// Return presses none of the buttons under `root`: Qt would make one a
// dialog's default button and press it for a Return typed into any field.
void no_return_buttons(QWidget* root);
// A dialog of that size owned by `parent`, deleted when closed; the caller
// fills its layout (a QVBoxLayout) and calls show_dialog. A modal dialog is
// application-modal.
QDialog* dialog(QWidget* parent, const QString& title, int width, int height, bool resizable = false,
                bool modal = false);
// The same frame for a dialog class of its own.
void init_dialog(QDialog* dialog, const QString& title, int width, int height, bool resizable = false,
                 bool modal = false);
// Centres the dialog over its parent (or the screen) and shows it. A modal
// one shown by the one-step reveal is checked 300 ms later by
// _ensure_visible, on the reveal timers.
void show_dialog(QDialog* dialog);
// _ensure_visible on the dialog 300 ms from now, on the reveal timers.
void ensure_visible_soon(QDialog* dialog);
// The timers of the kit's own delayed steps (the program gives its UI
// scheduler, tests a manual one); none: single-shot QTimers.
void set_reveal_scheduler(Scheduler* scheduler);
Scheduler* reveal_scheduler();
// A title band at the top of the dialog; `glyph` is shown before the title
// when not empty, in `color` when one is given (else the accent).
QWidget* header(QDialog* dialog, const QString& title, const QString& subtitle = {}, const QString& glyph = {},
                const QString& color = {});
// The bottom button bar; buttons added to its layout stand at its right.
QWidget* footer(QDialog* dialog);
// "primary", "danger" or any other kind (the secondary look).
QPushButton* button(QWidget* parent, const QString& text, std::function<void()> command,
                    std::string_view kind = "secondary", int width = 0);
// Gives a button the look of another kind (a start button that became a stop button).
void set_button_kind(QPushButton* button, std::string_view kind);
void close(QWidget* dialog);
// A notice over `owner` that goes away by itself; kind "ok" or "warn". It
// replaces the notice its window shows.
QWidget* toast(QWidget* owner, const QString& text, std::string_view kind = "ok", int ms = 2600);
// Asks before a step that cannot be undone: a window-modal question over
// `parent` with `confirm_text` (of the look `kind`) and "取消"; `on_confirm`
// runs only after the first. Returns the open box.
QMessageBox* confirm(QWidget* parent, const QString& title, const QString& text, const QString& confirm_text,
                     std::function<void()> on_confirm, std::string_view kind = "danger");
void attach_tooltip(QWidget* widget, const QString& text);

// The program's message boxes: a box titled `title` over `parent` (the
// whole program when none) that returns once the user closed it, so boxes
// come one after another.
namespace messagebox {
void showinfo(const QString& title, const QString& text, QWidget* parent = nullptr);
void showwarning(const QString& title, const QString& text, QWidget* parent = nullptr);
// A question with "是" and "否"; true for yes, false for no or a closed box.
bool askyesno(const QString& title, const QString& text, QWidget* parent = nullptr);
}  // namespace messagebox

// A clickable text: underlined in the link colour, a hand cursor, a tooltip,
// and `command` on a left click.
struct LinkOptions {
  int font_size = 12;
  QString tooltip;
  // Fixed width in pixels; 0: as the layout gives.
  int width = 0;
  Qt::Alignment anchor = Qt::AlignLeft | Qt::AlignVCenter;
  // Lines break at this many pixels; 0: one line.
  int wraplength = 0;
};
class LinkLabel : public QLabel {
 public:
  LinkLabel(QWidget* parent, const QString& text, std::function<void()> command, const LinkOptions& options);
  void set_wraplength(int px);
  int wraplength() const { return wraplength_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void paint_colour(bool hover);
  std::function<void()> command_;
  int wraplength_ = 0;
};
LinkLabel* link_label(QWidget* parent, const QString& text, std::function<void()> command,
                      const LinkOptions& options = {});

// A duration as HH:MM:SS, the hours without an upper bound; "00:00:00" for
// a negative or unknown one.
std::string format_duration(double seconds);

// A file to open or to save to, by the platform's own dialog where there is
// one, else Qt's own in the dark palette; empty when the user cancels.
QString open_file_name(QWidget* parent, const QString& title, const QString& start, const QString& filter);
QString save_file_name(QWidget* parent, const QString& title, const QString& start, const QString& filter);

// `text` with each symbol no installed font draws in `font` replaced by a
// plainer one that is drawn (an empty box tells the user nothing), else "•".
QString drawable_symbols(const QString& text, const QFont& font);

// ---- the automation window's pages (mining, beast)
// A rounded card in the glass card colour with its border.
QFrame* page_card(QWidget* parent, const char* name);
// The same card in the given colour values; an empty one is left to the style.
QFrame* page_card(QWidget* parent, const char* name, const std::string& fill, const std::string& border);
// A label in the palette colour `colour_name` on a transparent ground.
QLabel* colour_label(QWidget* parent, const QString& text, std::string_view colour_name, const QFont& font);
// A filled button's look: `fill` and `hover` palette colours, white text,
// a muted look while disabled.
QString filled_button_style(std::string_view fill, std::string_view hover);
// The same look in the given colour values.
QString filled_button_colours(const std::string& fill, const std::string& hover);
// The two columns under a page's status strip: a settings column of 316 and a
// table column of at least `table_min_width` that takes the rest, both at
// least 260 high; each card stands 5 in from the columns' common edge, so the
// settings card is PAGE_SETTINGS_CARD_WIDTH wide and 10 apart from the table
// card. Added to the page's layout with the stretch.
inline constexpr int PAGE_SETTINGS_CARD_WIDTH = 316 - 5;
QGridLayout* page_columns(QWidget* page, const char* name, int table_min_width);
// Calls `fn` each time `widget` loses the keyboard focus, whether or not its
// text changed (a line edit's own signal skips an unchanged one).
void on_focus_out(QWidget* widget, std::function<void()> fn);

}  // namespace ui_kit
