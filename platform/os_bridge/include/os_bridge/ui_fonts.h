#pragma once
// Font families of the platform, macOS stand-ins for icon-font glyphs, and the
// per-user data folder.

#include <optional>
#include <string>
#include <string_view>

namespace os_bridge {

std::string default_ui_font();
std::string default_mono_font();
std::string default_icon_font();
// Empty for none or empty; unchanged off macOS.
std::string translate_glyph(std::optional<std::string_view> glyph);
// The plain-symbol form on every platform, for where the Windows icon font is
// not installed (the development build): known glyphs by the macOS table,
// other private-use characters as a bullet.
std::string symbol_glyph(std::optional<std::string_view> glyph);
// Creates the folder when it can; answers its path in every case.
std::string user_support_dir(std::string_view app_folder = "VexoAssistant");

}  // namespace os_bridge
