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

}  // namespace titan_board::detail
