#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "os_bridge/sim_platform.h"
#include "os_bridge/ui_fonts.h"

using namespace os_bridge;

TEST(Fonts, FamiliesPerPlatform) {
  {
    ScopedSimPlatform mac(SimPlatform::macos);
    EXPECT_EQ(default_ui_font(), "PingFang SC");
    EXPECT_EQ(default_mono_font(), "Menlo");
    EXPECT_EQ(default_icon_font(), "PingFang SC");
  }
  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_EQ(default_ui_font(), "Microsoft YaHei UI");
  EXPECT_EQ(default_mono_font(), "Consolas");
  testkit::TempDir win;
  osb_test::ScopedEnv windir("WINDIR", win.path().string());
  EXPECT_EQ(default_icon_font(), "Segoe MDL2 Assets");
  osb_test::write_text(win / "Fonts" / "SegoeIcons.ttf", "");
  EXPECT_EQ(default_icon_font(), "Segoe Fluent Icons");
}

TEST(Glyphs, MacStandInsForIconGlyphs) {
  {
    ScopedSimPlatform windows(SimPlatform::windows);
    EXPECT_EQ(translate_glyph(std::nullopt), "");
    EXPECT_EQ(translate_glyph(""), "");
    EXPECT_EQ(translate_glyph("\uE713"), "\uE713");
  }
  ScopedSimPlatform mac(SimPlatform::macos);
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"\uE713", "⚙"},        {"\uE000", "•"},   {"\uF8FF", "•"},          {"\uF900", "\uF900"}, {"A", "A"},
      {"\uE713\uE000", "⚙•"}, {"A\uE80F", "A⌂"}, {"\uE8D7", "\U0001F6E1"}, {"\uEC4A", "⚡"},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_glyph(c.in), c.out) << c.in;
}

TEST(Glyphs, SymbolFormOnEveryPlatform) {
  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_EQ(symbol_glyph("\uE713"), "⚙");
  EXPECT_EQ(symbol_glyph("\uE000x"), "•x");
  EXPECT_EQ(symbol_glyph(std::nullopt), "");
  // The Windows form stays the icon font's own.
  EXPECT_EQ(translate_glyph("\uE713"), "\uE713");
}

TEST(UserSupportDir, LocalAppDataOrHome) {
  ScopedSimPlatform windows(SimPlatform::windows);
  testkit::TempDir local, home;
  osb_test::ScopedEnv h("HOME", home.path().string());
  {
    osb_test::ScopedEnv l("LOCALAPPDATA", local.path().string());
    auto dir = user_support_dir();
    EXPECT_EQ(dir, (local / "VexoAssistant").string());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(user_support_dir(), dir);
  }
  {
    osb_test::ScopedEnv l("LOCALAPPDATA", std::string());
    EXPECT_EQ(user_support_dir("Other"), (home / "Other").string());
  }
  {
    osb_test::ScopedEnv l("LOCALAPPDATA", std::nullopt);
    osb_test::write_text(home / "Blocked", "a file in the way");
    EXPECT_EQ(user_support_dir("Blocked/sub"), (home / "Blocked/sub").string());
  }
  ScopedSimPlatform mac(SimPlatform::macos);
  EXPECT_EQ(user_support_dir(), (home / "Library" / "Application Support" / "VexoAssistant").string());
}
