#pragma once
// The few building blocks every page of the main window is made of, so all
// pages share one look: surfaces set like the Tk widget set's options, icon
// labels and badges, cards, setting rows, section headings, buttons, and the
// two bindings that make a group of widgets one clickable, hover-lit area.

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QVariant>

class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace frontdesk::look {

// Sets options of a frame or label ("fg_color", "text_color",
// "border_color", "border_width", "corner_radius") and redraws its surface
// from them. Options already at the given value cause no redraw; the
// property "restyles" counts the calls.
void configure(QWidget* widget, std::initializer_list<std::pair<const char*, QVariant>> options);
QString option(const QWidget* widget, const char* name);
int restyle_count(const QWidget* widget);
// A pad counted, as the Tk widget set counts it, from the outer edge of a
// bordered frame whose border is drawn under its children, as the layout
// margin that gives it: Qt already insets a styled frame's contents by the
// border it draws.
int pad_inside(const QWidget* frame, int pad);

// Fonts only from the kit's cache.
QFont ui_font(int size = 13, bool bold = false);
// The largest pixel size from `max_px` down to 8 at which `text` in `font`
// is at most `width` pixels wide.
int fitting_pixel_size(QFont font, const QString& text, int width, int max_px);
QFont icon_font(int size);
// The glyph as this run shows it: the icon font's own on Windows, plain
// symbols where that font is not installed (macOS, the development build).
QString glyph_text(const std::string& glyph);

QLabel* make_label(QWidget* parent, const QString& text, const std::string& color, const QFont& font,
                   Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// `_icon`: the glyph in the icon font; no colour (or an empty one) means
// TXT_PRIMARY.
QLabel* make_icon(QWidget* parent, const std::string& glyph, int size = 16, const std::string& color = "",
                  int width = 24);
// `_icon_badge`: a white glyph on a rounded block of `color`.
QLabel* make_icon_badge(QWidget* parent, const std::string& glyph, const std::string& color, int size = 40,
                        int icon_size = 18);
// Badge corner radius: the whole part of size / 3.2.
int badge_radius(int size);

// `_card`: a bordered card added to the parent's layout; a height above 0
// fixes it.
QFrame* make_card(QWidget* parent, int height = 0, int pady = 8);
// `_glass_card`: the card's look, not placed; `options` replace or extend
// the card's own.
QFrame* make_glass_card(QWidget* parent, std::initializer_list<std::pair<const char*, QVariant>> options = {});
void add_section_header(QWidget* parent, const QString& text, int top = 18);
// `_card_title`: the title line at the top of a card.
void add_card_title(QWidget* parent, const QString& text);
// `_section`: a caption 8 px below what came before and a glass card under
// it, packed; returns the card for the caller's content.
QFrame* add_section(QWidget* parent, const QString& title);

struct SettingRow {
  QFrame* row = nullptr;
  QWidget* right = nullptr;  // the row's controls, added from the right
  QLabel* desc = nullptr;
};
// `_setting_row`: a 70 px card with the icon block, title and description
// (none: the description label exists but is not shown).
SettingRow add_setting_row(QWidget* parent, const std::string& glyph, const QString& title,
                           const std::optional<QString>& desc = QString());
QPushButton* make_sec_button(QWidget* parent, const QString& text, std::function<void()> cmd, int width = 76,
                             int height = 32);

// `_small_entry`: a centred entry 64 wide and 32 high, not placed. It shows
// `value`; each edit is handed to `on_edit`.
QLineEdit* make_small_entry(QWidget* parent, const QString& value, std::function<void(const QString&)> on_edit,
                            int width = 64);

// A left press on any of the widgets calls cmd once; each shows the hand
// cursor.
void bind_click(const std::vector<QWidget*>& widgets, std::function<void()> cmd);
// Enter on any of the widgets calls on_enter; leaving one calls on_leave
// unless the pointer is still over `root` or something inside it.
void bind_hover(QWidget* root, const std::vector<QWidget*>& widgets, std::function<void()> on_enter,
                std::function<void()> on_leave);
// Where the pointer is, for the leave check; tests replace it.
void set_pointer_widget_source(std::function<QWidget*()> source);

// Adds a widget to the parent's box layout (creating a vertical one when it
// has none) with Tk-like outer spacing.
void pack(QWidget* parent, QWidget* child, int padx_left, int padx_right, int pady_top, int pady_bottom,
          int stretch = 0);
// As `pack` with fill x for a label whose lines break at `wraplength` px
// (Tk's wraplength): the label takes its row up to that width, from the
// row's left edge.
void pack_wrapped(QWidget* parent, QLabel* label, int padx_left, int padx_right, int pady_top, int pady_bottom,
                  int wraplength);

}  // namespace frontdesk::look
