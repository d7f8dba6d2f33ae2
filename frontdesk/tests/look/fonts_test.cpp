#include "look/fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontdesk::look {
namespace {

InstalledFont latin(const char* f) { return {f, false}; }
InstalledFont chinese(const char* f) { return {f, true}; }

// The families of the machines the program meets, and the one it draws in.
TEST(UiFont, TheFirstInstalledOfTheChineseUiFontsThenAnyChineseFamily) {
  struct Case {
    const char* name;
    const char* wanted;
    std::vector<InstalledFont> installed;
    const char* system;
    const char* chosen;
  };
  const Case cases[] = {
      {"windows",
       "Microsoft YaHei UI",
       {latin("Arial"), chinese("Microsoft YaHei"), chinese("Microsoft YaHei UI"), chinese("SimSun")},
       "Segoe UI",
       "Microsoft YaHei UI"},
      {"windows_without_the_ui_face",
       "Microsoft YaHei UI",
       {chinese("SimSun"), chinese("Microsoft YaHei")},
       "Segoe UI",
       "Microsoft YaHei"},
      // Wine without the Windows fonts: the Linux ones it finds.
      {"wine",
       "Microsoft YaHei UI",
       {latin("Tahoma"), chinese("WenQuanYi Micro Hei"), chinese("Noto Sans CJK SC"), latin("Wine Courier")},
       "Tahoma",
       "Noto Sans CJK SC"},
      {"wine_wenquanyi",
       "Microsoft YaHei UI",
       {latin("Tahoma"), chinese("WenQuanYi Micro Hei")},
       "Tahoma",
       "WenQuanYi Micro Hei"},
      {"any_chinese_family",
       "Microsoft YaHei UI",
       {latin("Tahoma"), chinese("AR PL UMing CN")},
       "Tahoma",
       "AR PL UMing CN"},
      {"no_chinese_family", "Microsoft YaHei UI", {latin("DejaVu Sans"), latin("Tahoma")}, "Tahoma", "Tahoma"},
      {"system_font_missing_too", "Microsoft YaHei UI", {latin("DejaVu Sans")}, "MS Shell Dlg 2", "DejaVu Sans"},
      {"macos",
       "PingFang SC",
       {chinese("Hiragino Sans GB"), chinese("PingFang SC")},
       ".AppleSystemUIFont",
       "PingFang SC"},
      {"database_spells_it_otherwise", "Microsoft YaHei UI", {chinese("microsoft yahei ui")}, "", "microsoft yahei ui"},
      {"no_fonts_at_all", "Microsoft YaHei UI", {}, "", "Microsoft YaHei UI"},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_ui_font(c.wanted, c.installed, c.system), c.chosen) << c.name;
}

TEST(MonoFont, AnInstalledFixedWidthFamilyElseTheUiFont) {
  EXPECT_EQ(choose_mono_font("Consolas", {latin("Consolas"), latin("Courier New")}, "UI"), "Consolas");
  EXPECT_EQ(choose_mono_font("Consolas", {latin("Courier New"), latin("DejaVu Sans Mono")}, "UI"), "DejaVu Sans Mono");
  EXPECT_EQ(choose_mono_font("Consolas", {chinese("Noto Sans CJK SC")}, "Noto Sans CJK SC"), "Noto Sans CJK SC");
}

}  // namespace
}  // namespace frontdesk::look
