#pragma once
// What the dialogs share of their frame: the size they may take and the
// footer of their two buttons. Their message boxes are the kit's
// (ui_kit::messagebox), which block until answered.

#include <functional>

#include <QSize>
#include <QString>

class QBoxLayout;
class QDialog;
class QWidget;

namespace boost_forms {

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
