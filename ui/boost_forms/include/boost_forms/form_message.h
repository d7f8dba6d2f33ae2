#pragma once
// The dialogs' message boxes: window-modal over the dialog, never blocking
// the caller, so a refused value leaves the dialog open as it was typed.

#include <functional>

#include <QMessageBox>
#include <QString>

class QBoxLayout;
class QDialog;

namespace boost_forms {

// A notice or warning with one button ("formMessage").
QMessageBox* show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
// A yes/no question ("formQuestion"); `on_yes` runs only after yes.
QMessageBox* ask_yes_no(QWidget* parent, const QString& title, const QString& text, std::function<void()> on_yes);

// The dialog size wanted, each side capped by the screen less 80 (never
// below 420); a screen that cannot be read counts as 1280 x 720. The whole
// screen counts, not its work area (ui_kit::fit_dialog_size).
QSize fit_dialog_size(QWidget* dialog, int want_w, int want_h);

// The dialogs' footer: 取消 ("cancelButton") rejects, `ok_text` ("okButton")
// runs `on_ok`, right-aligned at the bottom of `outer`; `width` 0 keeps the
// buttons' own widths (70 and 90, 5 px either side of each); `margin_y` above
// and below the row.
void add_ok_cancel_footer(QDialog* dialog, QBoxLayout* outer, std::function<void()> on_ok,
                          const QString& ok_text = "确定", int width = 0, int margin_y = 12);

}  // namespace boost_forms
