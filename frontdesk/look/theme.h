#pragma once
// The program-wide dark theme: one style sheet built from the palette, so a
// widget given no colour of its own follows it, and the palette, fonts and
// window hooks handed to the widget kit.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

#include "look/palette.h"
#include "ui_kit/kit.h"

class QApplication;

namespace frontdesk::look {

// The 22 names the widget kit receives, in this order.
std::vector<std::pair<std::string, std::string>> kit_palette(const Palette& palette);

QString build_style_sheet(const Palette& palette);

// Sets the application's style sheet and default font, configures the kit
// and gives it the hooks. Runs once, before the first window exists.
void apply_dark_theme(QApplication& app, const Palette& palette, ui_kit::WindowHook glass, ui_kit::WindowHook icon);

}  // namespace frontdesk::look
