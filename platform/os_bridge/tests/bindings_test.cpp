#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "os_bridge/detail/mac_state.h"
#include "os_bridge/key_tables.h"
#include "os_bridge/quartz_binding.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "os_bridge/win32_binding.h"
#include "os_bridge/window_state.h"

using namespace os_bridge;

TEST(Bindings, W32IsTheInstalledRecordOnWindowsAndNoneElsewhere) {
  ScopedSimDesktop desk;
  const Win32Binding* a = _w32();
  EXPECT_EQ(a, &desk->binding());
  EXPECT_EQ(_w32(), a);
  for (auto p : {SimPlatform::macos, SimPlatform::other}) {
    ScopedSimPlatform other(p);
    EXPECT_EQ(_w32(), nullptr);
  }
}

TEST(Bindings, AnInstalledDesktopStandsBehindW32ForItsScope) {
  ScopedSimDesktop outer;
  {
    ScopedSimDesktop inner;
    EXPECT_EQ(_w32(), &inner->binding());
  }
  EXPECT_EQ(_w32(), &outer->binding());
}

TEST(Bindings, WithoutAWin32OfItsOwnOrAnInstalledOneW32FailsClearly) {
  // This build has no Win32 of its own: nothing stands behind the Windows
  // branches until a desktop is installed.
  ScopedSimPlatform windows(SimPlatform::windows);
  try {
    _w32();
    FAIL() << "a binding was answered";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("no Win32 binding"), std::string::npos) << e.what();
  }
  // And the operations above it say so rather than answer from an empty desktop.
  EXPECT_THROW(is_window(0x10020), std::logic_error);
}

TEST(Bindings, QuartzOnlyOnMacAndOnlyWhenItBinds) {
  {
    ScopedSimPlatform windows(SimPlatform::windows);
    EXPECT_EQ(_quartz(), nullptr);
  }
  {
    // macOS branches with no macOS services behind them: no Quartz, no throw.
    ScopedSimPlatform macos(SimPlatform::macos);
    EXPECT_EQ(_quartz(), nullptr);
  }
  ScopedSimMac mac;
  EXPECT_NE(_quartz(), nullptr);
  mac->set_quartz_available(false);
  EXPECT_EQ(_quartz(), nullptr);
  mac->set_quartz_available(true);
  EXPECT_NE(_quartz(), nullptr);
}

TEST(Bindings, MacStateStartsAsAtLoad) {
  ScopedSimMac mac;
  auto cache = detail::mumu_cache_state();
  EXPECT_EQ(cache.at, 0.0);
  EXPECT_EQ(cache.items, 0u);
  EXPECT_EQ(detail::mumu_hwnd_map_size(), 0u);
}

TEST(KeyTables, CodesNamesAndAliases) {
  EXPECT_EQ(MAC_KEYCODES().size(), 91u);
  EXPECT_EQ(mac_keycode("enter"), 36);
  EXPECT_EQ(mac_keycode("return"), 36);
  EXPECT_EQ(mac_keycode("alt"), 58);
  EXPECT_EQ(mac_keycode("option"), 58);
  EXPECT_EQ(mac_keycode("nope"), -1);

  const auto& names = MAC_CODE_TO_KEY();
  EXPECT_EQ(names.size(), 97u);
  const std::pair<int, const char*> expected[] = {{36, "enter"}, {53, "esc"},   {55, "cmd"}, {58, "alt"},
                                                  {59, "ctrl"},  {76, "enter"}, {82, "0"},   {89, "7"},
                                                  {91, "8"},     {92, "9"},     {90, "f20"}};
  for (const auto& [code, name] : expected) EXPECT_EQ(names.at(code), name) << code;
  EXPECT_FALSE(names.count(10));
  EXPECT_FALSE(names.count(52));
  for (const auto& [code, name] : names)
    for (const char* alias : {"return", "escape", "command", "option", "control"}) EXPECT_NE(name, alias);

  const auto& tk = TK_KEYSYM_MAP();
  EXPECT_EQ(tk.size(), 47u);
  EXPECT_EQ(tk.at("kp_enter"), "enter");
  EXPECT_EQ(tk.at("option_r"), "alt");
  EXPECT_EQ(tk.at("meta_l"), "cmd");
  EXPECT_EQ(tk.at("kp_5"), "5");
  EXPECT_EQ(tk.at("backslash"), "\\");
  EXPECT_EQ(MODIFIER_ALIASES().at("super"), "cmd");
  EXPECT_EQ(MODIFIER_ORDER(), (std::vector<std::string>{"ctrl", "alt", "shift", "cmd"}));
  EXPECT_EQ(MAC_PRIVACY_URLS().at("input_monitoring"),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
}
