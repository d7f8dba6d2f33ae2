#pragma once
// Pictures for style sheets, one file per colour for the run: a drop-down's
// arrow and a ticked checkbox's white tick.

#include <QString>
#include <string_view>

namespace ui_kit {

QString arrow_picture(std::string_view colour);
QString tick_picture(std::string_view colour);
// A checkbox's box for the rules of `owner` (e.g. "QCheckBox"): `size` square
// as drawn, its 1 px border included, `border` colour, ticked: filled with
// `fill` and a drawn tick.
QString check_indicator_rules(const QString& owner, int size, std::string_view border, std::string_view fill,
                              std::string_view fill_hover);

}  // namespace ui_kit
