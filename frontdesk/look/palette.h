#pragma once
// The one dark palette of every window, fixed once per run after the glass
// decision: in glass mode surfaces are used as they are; in solid mode each
// surface is laid additively onto the glass tint, so surfaces sit on the same
// tint in both modes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace frontdesk::look {

inline constexpr std::string_view GLASS_TINT = "#181b22";
inline constexpr int GLASS_ALPHA = 200;

// `_L`: the colour unchanged in glass mode, else the channel-wise sum with the
// tint capped at 255, in lower case. Throws std::invalid_argument in solid
// mode for anything but "#" and six hex digits.
std::string surface_color(std::string_view hexcolor, bool glass_on);

// `_lighten`: every channel plus `amount`, capped at 255; leading "#" marks
// are dropped and digits past the sixth ignored. The input itself when it
// cannot be read.
std::string lighten(std::string_view hexcolor, int amount = 24);

struct Palette {
  bool glass_on = false;
  std::string BG_BASE, SIDEBAR_BG, CONTENT_BG, CARD, CARD_HOVER, CARD_BORDER, NAV_HOVER, NAV_ACTIVE, GLASS_CARD,
      GLASS_CARD2, GLASS_BORDER, ACCENT, ACCENT_HOVER, ACCENT_TEXT, ACCENT_SOFT, DANGER, DANGER_HOVER, BTN_SEC,
      BTN_SEC_HOVER, BTN_SEC_BORDER, TXT_PRIMARY, TXT_SECOND, TXT_MUTED, TXT_OK, TXT_WARN, TXT_LINK, WARN_BG,
      WARN_BORDER, COLOR_FORTRESS, COLOR_CASTLE, COLOR_FROST, COLOR_TELEPORT, COLOR_BEAR, COLOR_EQUIP, COLOR_PET,
      COLOR_BEAST, COLOR_HOSTING;
  std::string UI_FONT, ICON_FONT;

  // Every colour by its constant's name, in the order of definition.
  std::vector<std::pair<std::string_view, const std::string*>> named() const;
  // The colour whose constant is called `name` ("COLOR_PET"); none when no
  // constant has that name.
  std::optional<std::string> by_name(std::string_view name) const;
};

// The palette of a run: fonts from os_bridge, surfaces through surface_color.
Palette make_palette(bool glass_on, std::string ui_font, std::string icon_font);

// The palette of this run, fixed by set_run_palette before the first window.
const Palette& run_palette();
// Short for run_palette(), as the widget code reads it.
inline const Palette& P() { return run_palette(); }
void set_run_palette(Palette palette);

}  // namespace frontdesk::look
