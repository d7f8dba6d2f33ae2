#pragma once
// Widgets a notice (ui_kit::toast) must never cover: it stands above them.

class QWidget;

namespace ui_kit {

// A counter the user reads beside the button that gave the notice.
void keep_clear_of_toasts(QWidget* widget);

}  // namespace ui_kit
