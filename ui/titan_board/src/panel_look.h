#pragma once
// Palette lookups and small widget helpers of the beast page's sources.

#include <string>

#include <QString>

#include "ui_kit/kit.h"

namespace titan_board::detail {

// The palette colour of `name` ("TXT_OK"), or a dark-theme stand-in.
std::string colour(const std::string& name);
inline QString q(const std::string& s) { return QString::fromStdString(s); }
QString label_style(const std::string& colour_name, int px = 0, bool bold = false);
// The one-shield box: an 18-pixel box ticked in the beast colour.
QString shield_box_style();
// Shows `text` in the menu; a text outside its choices stands first, as
// stored, until the user picks one of them.
void show_choice(class QComboBox* menu, const QString& text);

}  // namespace titan_board::detail
