#include "os_bridge/ui_fonts.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "common/env.h"
#include "common/paths.h"
#include "common/text.h"
#include "os_bridge/platform.h"
#include "own_process.h"

namespace os_bridge {

namespace {

// Private-use glyphs of the Windows icon fonts and the symbols drawn for them on macOS.
const std::map<char32_t, char32_t>& MAC_GLYPH_MAP() {
  static const std::map<char32_t, char32_t> map{
      {0xE707, 0x2316}, {0xE70F, 0x270E},  {0xE713, 0x2699}, {0xE721, 0x2315},  {0xE74D, 0x232B}, {0xE76C, 0x203A},
      {0xE771, 0x25D0}, {0xE7C1, 0x26A1},  {0xE7C3, 0x2261}, {0xE7F4, 0x25A3},  {0xE80F, 0x2302}, {0xE821, 0x2756},
      {0xE895, 0x2726}, {0xE8A7, 0x2197},  {0xE8B1, 0x25C8}, {0xE8D7, 0x1F6E1}, {0xE945, 0x25CE}, {0xE946, 0x2139},
      {0xEA18, 0x23F1}, {0xEB9F, 0x1F5BC}, {0xEC4A, 0x26A1},
  };
  return map;
}

constexpr char32_t PRIVATE_USE_FIRST = 0xE000;
constexpr char32_t PRIVATE_USE_LAST = 0xF8FF;
constexpr char32_t BULLET = 0x2022;

}  // namespace

std::string default_ui_font() { return is_mac() ? "PingFang SC" : "Microsoft YaHei UI"; }

std::string default_mono_font() { return is_mac() ? "Menlo" : "Consolas"; }

std::string default_icon_font() {
  if (is_mac()) return "PingFang SC";
  auto font = common::utf8_path(common::env_utf8("WINDIR").value_or("C:\\Windows")) / "Fonts" / "SegoeIcons.ttf";
  std::error_code ec;
  return std::filesystem::exists(font, ec) ? "Segoe Fluent Icons" : "Segoe MDL2 Assets";
}

std::string translate_glyph(std::optional<std::string_view> glyph) {
  if (!glyph || glyph->empty()) return "";
  if (!is_mac()) return std::string(*glyph);
  return symbol_glyph(glyph);
}

std::string symbol_glyph(std::optional<std::string_view> glyph) {
  if (!glyph || glyph->empty()) return "";
  std::u32string out;
  for (char32_t c : common::to_u32(*glyph)) {
    auto it = MAC_GLYPH_MAP().find(c);
    if (it != MAC_GLYPH_MAP().end())
      out.push_back(it->second);
    else if (c >= PRIVATE_USE_FIRST && c <= PRIVATE_USE_LAST)
      out.push_back(BULLET);
    else
      out.push_back(c);
  }
  return common::from_u32(out);
}

std::string user_support_dir(std::string_view app_folder) {
  std::filesystem::path base;
  if (is_mac()) {
    base = common::utf8_path(detail::home_dir()) / "Library" / "Application Support";
  } else {
    base = common::utf8_path(common::env_utf8("LOCALAPPDATA").value_or(detail::home_dir()));
  }
  auto dir = base / common::utf8_path(app_folder);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return common::path_utf8(dir);
}

}  // namespace os_bridge
