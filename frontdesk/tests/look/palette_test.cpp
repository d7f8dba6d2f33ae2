#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "look/palette.h"
#include "look/theme.h"

using namespace frontdesk::look;

TEST(SurfaceColor, SolidModeAddsTheTintChannelByChannel) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"#000000", "#181b22"}, {"#e6e6e6", "#feffff"}, {"#ffffff", "#ffffff"},
      {"#080A0F", "#202531"}, {"#11151d", "#29303f"},
  };
  for (const auto& c : cases) EXPECT_EQ(surface_color(c.in, false), c.out) << c.in;
  EXPECT_THROW(surface_color("#fff", false), std::invalid_argument);
  EXPECT_THROW(surface_color("#12345g", false), std::invalid_argument);
}

TEST(SurfaceColor, GlassModeReturnsTheText) {
  EXPECT_EQ(surface_color("#080A0F", true), "#080A0F");
  EXPECT_EQ(surface_color("#fff", true), "#fff");
}

TEST(Palette, AliasesAndSolidValues) {
  for (bool glass : {false, true}) {
    Palette p = make_palette(glass, "ui", "icon");
    EXPECT_EQ(p.NAV_HOVER, p.CARD);
    EXPECT_EQ(p.SIDEBAR_BG, p.BG_BASE);
    EXPECT_EQ(p.GLASS_CARD, p.CARD);
    EXPECT_EQ(p.GLASS_BORDER, p.CARD_BORDER);
    EXPECT_EQ(p.TXT_LINK, p.ACCENT_TEXT);
  }
  Palette solid = make_palette(false, "ui", "icon");
  EXPECT_EQ(solid.BG_BASE, "#181b22");
  EXPECT_EQ(solid.ACCENT_SOFT, "#253f64");
  EXPECT_EQ(solid.WARN_BORDER, "#625532");
  EXPECT_EQ(make_palette(true, "ui", "icon").CARD, "#11151d");
  EXPECT_EQ(solid.by_name("COLOR_PET"), "#d0509a");
  EXPECT_EQ(solid.by_name("NOT_A_COLOUR"), std::nullopt);
}

TEST(Palette, KitReceivesExactlyTheTwentyTwoNames) {
  auto names = kit_palette(make_palette(false, "ui", "icon"));
  ASSERT_EQ(names.size(), 22u);
  EXPECT_EQ(names.front().first, "BG_BASE");
  EXPECT_EQ(names.back(), (std::pair<std::string, std::string>{"ICON_FONT", "icon"}));
  for (const auto& [name, value] : names) {
    EXPECT_NE(name, "SIDEBAR_BG");
    EXPECT_NE(name, "NAV_ACTIVE");
    EXPECT_NE(name, "COLOR_PET");
  }
}

TEST(Lighten, AddsAndCaps) {
  struct Case {
    const char* in;
    int amount;
    const char* out;
  };
  const Case cases[] = {
      {"#1f6fd1", 24, "#3787e9"},
      {"#f0f0f0", 24, "#ffffff"},
      {"#ABCDEF", 24, "#c3e5ff"},
      {"##123456", 24, "#2a4c6e"},
      {"#abcdef12", 24, "#c3e5ff"},
      {"fff", 24, "fff"},
      {"#ABCDEF", 0, "#abcdef"},
      {"#12345", 24, "#2a4c1d"},
      {"#zz0000", 24, "#zz0000"},
      // Only the top is capped: a negative amount is added as it is.
      {"#050a10", -10, "#-50006"},
  };
  for (const auto& c : cases) EXPECT_EQ(lighten(c.in, c.amount), c.out) << c.in;
}

namespace {

// The rule of the style sheet that starts with `selector`.
std::string rule_of(const QString& sheet, const std::string& selector) {
  const std::string text = sheet.toStdString();
  const std::size_t at = text.find(selector + " {");
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('}', at) - at);
}

}  // namespace

// The drop-down lists keep their literal colours in solid mode; text boxes
// take the card border and a radius of 10, entries the button border and 8;
// a checked radio button is a 5-wide accent ring, an unchecked one a thin grey ring.
TEST(Theme, DropDownListsAreLiteralTextBoxesTakeTheCardBorderAndRadioButtonsTheirRings) {
  using namespace frontdesk::look;
  const Palette solid = make_palette(false, "Microsoft YaHei UI", "Segoe MDL2 Assets");
  const QString sheet = build_style_sheet(solid);
  const std::string list = rule_of(sheet, "QComboBox QAbstractItemView");
  EXPECT_NE(list.find("background: #24242b"), std::string::npos) << list;
  EXPECT_NE(list.find("selection-background-color: #33333d"), std::string::npos) << list;
  const std::string menu = rule_of(sheet, "QMenu");
  EXPECT_NE(menu.find("background: #24242b"), std::string::npos) << menu;
  EXPECT_NE(rule_of(sheet, "QMenu::item:selected").find("background: #33333d"), std::string::npos);
  const std::string box = rule_of(sheet, "QPlainTextEdit, QTextEdit");
  EXPECT_NE(box.find("border: 1px solid " + solid.CARD_BORDER), std::string::npos) << box;
  EXPECT_NE(box.find("border-radius: 10px"), std::string::npos) << box;
  const std::string radio = rule_of(sheet, "QRadioButton::indicator:checked");
  EXPECT_NE(radio.find("border: 5px solid " + solid.ACCENT), std::string::npos) << radio;
  EXPECT_NE(rule_of(sheet, "QRadioButton::indicator").find("border: 1px solid #5a5a66"), std::string::npos);
  const std::string entry = rule_of(sheet, "QLineEdit");
  EXPECT_NE(entry.find("border: 1px solid " + solid.BTN_SEC_BORDER), std::string::npos) << entry;
  EXPECT_NE(entry.find("border-radius: 8px"), std::string::npos) << entry;
}
