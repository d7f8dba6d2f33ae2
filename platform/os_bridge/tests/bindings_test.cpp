#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "os_bridge/key_tables.h"
#include "os_bridge/lazy_binding.h"
#include "os_bridge/quartz_binding.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "os_bridge/win32_binding.h"

using namespace os_bridge;

TEST(LazyBinding, AFailedBuildStoresNothingAndTheNextCallBuildsAgain) {
  detail::LazyBinding<int> lazy;
  int attempts = 0;
  auto build = [&] {
    if (++attempts == 1) throw std::runtime_error("user32 missing");
    return 42;
  };
  EXPECT_THROW(lazy.get(build), std::runtime_error);
  EXPECT_FALSE(lazy.built());
  const int& first = lazy.get(build);
  EXPECT_EQ(first, 42);
  EXPECT_EQ(&lazy.get(build), &first);
  EXPECT_EQ(attempts, 2);
}

TEST(LazyBinding, ConcurrentFirstUseBuildsOnceAndEveryoneSeesTheSameRecord) {
  detail::LazyBinding<std::vector<int>> lazy;
  std::atomic<int> builds{0};
  std::vector<const std::vector<int>*> seen(16);
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      seen[i] = &lazy.get([&] {
        ++builds;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::vector<int>{1, 2, 3};
      });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  for (const auto* p : seen) {
    EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(p->size(), 3u);
  }
}

TEST(Bindings, W32IsTheSameRecordOnWindowsAndNoneElsewhere) {
  {
    ScopedSimPlatform windows(SimPlatform::windows);
    const Win32Binding* a = _w32();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, _w32());
    EXPECT_NE(a->user32, nullptr);
    EXPECT_NE(a->kernel32, nullptr);
  }
  for (auto p : {SimPlatform::macos, SimPlatform::other}) {
    ScopedSimPlatform other(p);
    EXPECT_EQ(_w32(), nullptr);
  }
}

TEST(Bindings, AnInstalledDesktopStandsBehindW32ForItsScope) {
  const Win32Binding* before = nullptr;
  {
    ScopedSimPlatform windows(SimPlatform::windows);
    before = _w32();
  }
  {
    ScopedSimDesktop desk;
    EXPECT_EQ(_w32(), &desk->binding());
  }
  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_EQ(_w32(), before);
}

TEST(Bindings, QuartzOnlyOnMacAndOnlyWhenItBinds) {
  {
    ScopedSimPlatform windows(SimPlatform::windows);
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
