#include "look/palette.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace frontdesk::look {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads positions 1..6 as three channels; nothing after them is read.
bool read_channels(std::string_view hex, int out[3]) {
  if (hex.size() < 7) return false;
  for (int i = 0; i < 3; ++i) {
    int hi = hex_digit(hex[1 + 2 * i]);
    int lo = hex_digit(hex[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    out[i] = hi * 16 + lo;
  }
  return true;
}

Palette& run_palette_store() {
  static Palette palette = make_palette(false, "Microsoft YaHei UI", "Segoe MDL2 Assets");
  return palette;
}

}  // namespace

std::string surface_color(std::string_view hexcolor, bool glass_on) {
  if (glass_on) return std::string(hexcolor);
  int tint[3];
  int colour[3];
  read_channels(GLASS_TINT, tint);
  if (!read_channels(hexcolor, colour)) throw std::invalid_argument(fmt::format("not a colour: {}", hexcolor));
  return fmt::format("#{:02x}{:02x}{:02x}", std::min(255, tint[0] + colour[0]), std::min(255, tint[1] + colour[1]),
                     std::min(255, tint[2] + colour[2]));
}

std::string lighten(std::string_view hexcolor, int amount) {
  std::string_view rest = hexcolor;
  while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
  int channels[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t at = static_cast<std::size_t>(2 * i);
    if (at >= rest.size()) return std::string(hexcolor);
    std::string_view range = rest.substr(at, 2);
    int value = 0;
    for (char c : range) {
      int d = hex_digit(c);
      if (d < 0) return std::string(hexcolor);
      value = value * 16 + d;
    }
    channels[i] = std::min(255, value + amount);
  }
  return fmt::format("#{:02x}{:02x}{:02x}", channels[0], channels[1], channels[2]);
}

std::vector<std::pair<std::string_view, const std::string*>> Palette::named() const {
  return {
      {"BG_BASE", &BG_BASE},
      {"SIDEBAR_BG", &SIDEBAR_BG},
      {"CONTENT_BG", &CONTENT_BG},
      {"CARD", &CARD},
      {"CARD_HOVER", &CARD_HOVER},
      {"CARD_BORDER", &CARD_BORDER},
      {"NAV_HOVER", &NAV_HOVER},
      {"NAV_ACTIVE", &NAV_ACTIVE},
      {"GLASS_CARD", &GLASS_CARD},
      {"GLASS_CARD2", &GLASS_CARD2},
      {"GLASS_BORDER", &GLASS_BORDER},
      {"ACCENT", &ACCENT},
      {"ACCENT_HOVER", &ACCENT_HOVER},
      {"ACCENT_TEXT", &ACCENT_TEXT},
      {"ACCENT_SOFT", &ACCENT_SOFT},
      {"DANGER", &DANGER},
      {"DANGER_HOVER", &DANGER_HOVER},
      {"BTN_SEC", &BTN_SEC},
      {"BTN_SEC_HOVER", &BTN_SEC_HOVER},
      {"BTN_SEC_BORDER", &BTN_SEC_BORDER},
      {"TXT_PRIMARY", &TXT_PRIMARY},
      {"TXT_SECOND", &TXT_SECOND},
      {"TXT_MUTED", &TXT_MUTED},
      {"TXT_OK", &TXT_OK},
      {"TXT_WARN", &TXT_WARN},
      {"TXT_LINK", &TXT_LINK},
      {"WARN_BG", &WARN_BG},
      {"WARN_BORDER", &WARN_BORDER},
      {"COLOR_FORTRESS", &COLOR_FORTRESS},
      {"COLOR_CASTLE", &COLOR_CASTLE},
      {"COLOR_FROST", &COLOR_FROST},
      {"COLOR_TELEPORT", &COLOR_TELEPORT},
      {"COLOR_BEAR", &COLOR_BEAR},
      {"COLOR_EQUIP", &COLOR_EQUIP},
      {"COLOR_PET", &COLOR_PET},
      {"COLOR_BEAST", &COLOR_BEAST},
      {"COLOR_HOSTING", &COLOR_HOSTING},
  };
}

std::optional<std::string> Palette::by_name(std::string_view name) const {
  for (const auto& [n, value] : named())
    if (n == name) return *value;
  return std::nullopt;
}

Palette make_palette(bool glass_on, std::string ui_font, std::string icon_font) {
  auto L = [glass_on](std::string_view hex) { return surface_color(hex, glass_on); };
  Palette p;
  p.glass_on = glass_on;
  p.UI_FONT = std::move(ui_font);
  p.ICON_FONT = std::move(icon_font);
  p.BG_BASE = L("#000000");
  p.SIDEBAR_BG = p.BG_BASE;
  p.CONTENT_BG = L("#080a0f");
  p.CARD = L("#11151d");
  p.CARD_HOVER = L("#1b212d");
  p.CARD_BORDER = L("#202634");
  p.NAV_HOVER = L("#11151d");
  p.NAV_ACTIVE = L("#19202e");
  p.GLASS_CARD = p.CARD;
  p.GLASS_CARD2 = L("#0a0d13");
  p.GLASS_BORDER = p.CARD_BORDER;
  p.ACCENT = "#1f6fd1";
  p.ACCENT_HOVER = "#2f7ee0";
  p.ACCENT_TEXT = "#6cb6ff";
  p.ACCENT_SOFT = L("#0d2442");
  p.DANGER = "#c4392f";
  p.DANGER_HOVER = "#d64a3f";
  p.BTN_SEC = L("#171c26");
  p.BTN_SEC_HOVER = L("#222938");
  p.BTN_SEC_BORDER = L("#2c3446");
  p.TXT_PRIMARY = "#f5f7fb";
  p.TXT_SECOND = "#b2bac8";
  p.TXT_MUTED = "#7f899a";
  p.TXT_OK = "#5fd48a";
  p.TXT_WARN = "#f2c661";
  p.TXT_LINK = p.ACCENT_TEXT;
  p.WARN_BG = L("#2a2108");
  p.WARN_BORDER = L("#4a3a10");
  p.COLOR_FORTRESS = "#2f7ee0";
  p.COLOR_CASTLE = "#d48a2c";
  p.COLOR_FROST = "#2fa0c8";
  p.COLOR_TELEPORT = "#7b61d9";
  p.COLOR_BEAR = "#c0523f";
  p.COLOR_EQUIP = "#7b61d9";
  p.COLOR_PET = "#d0509a";
  p.COLOR_BEAST = "#2fa0c8";
  p.COLOR_HOSTING = "#3aa07a";
  return p;
}

const Palette& run_palette() { return run_palette_store(); }

void set_run_palette(Palette palette) { run_palette_store() = std::move(palette); }

}  // namespace frontdesk::look
