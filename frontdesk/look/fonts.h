#pragma once
// The families the program's text is drawn in, chosen from those this
// machine has: a family Qt does not have draws nothing under Wine.

#include <string>
#include <string_view>
#include <vector>

namespace frontdesk::look {

struct InstalledFont {
  std::string family;
  bool chinese = false;  // writes Simplified Chinese
};

// The families of Qt's font database.
std::vector<InstalledFont> installed_fonts();

// The first installed of: `wanted`, the Windows Chinese UI fonts, the other
// platforms' Chinese UI fonts; then any family that writes Chinese; then
// `fallback` (the system's font) when installed, the first family, `wanted`
// when there is none at all.
std::string choose_ui_font(std::string_view wanted, const std::vector<InstalledFont>& installed,
                           std::string_view fallback);
// A fixed-width family, or `ui_font` where none is installed.
std::string choose_mono_font(std::string_view wanted, const std::vector<InstalledFont>& installed,
                             std::string_view ui_font);

// Families the widgets name outright (a fallback of theirs, the digits'
// fixed-width font): each one missing here is drawn in the chosen family.
void substitute_missing_fonts(const std::vector<InstalledFont>& installed, const std::string& ui_font,
                              const std::string& mono_font);

// The program's UI family from this machine's fonts (the platform's own
// first), with the substitutions above in place: called once at start.
std::string choose_program_fonts(std::string_view wanted_ui, std::string_view wanted_mono);

}  // namespace frontdesk::look
