// The low-level keyboard hook service: names it cannot watch are refused, a
// key sent through the system input reaches its hotkey and its hooks on the
// service's own thread, auto-repeat fires once, a hook alone starts the
// service, and unhooking ends both threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "os_bridge/keyboard_hook.h"
#include "support.h"

namespace {

using wintest::send_key;

// A press held long enough to repeat, then released.
void press_held(WORD vk) {
  send_key(vk, false);
  send_key(vk, false);
  send_key(vk, true);
}

template <class Pred>
bool wait_for(Pred p, int ms = 3000) {
  for (int i = 0; i < ms / 10 && !p(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return p();
}

struct Heard {
  std::mutex m;
  std::vector<std::string> names;
  std::atomic<DWORD> thread{0};
  void add(const std::string& n) {
    thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(m);
    names.push_back(n);
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> lock(m);
    return names;
  }
};

TEST(WinKeyboardHook, RefusesNamesItCannotWatch) {
  auto service = os_bridge::make_keyboard_hook_service();
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(service->add_hotkey("   ", [] {}).has_value());
  EXPECT_THROW(service->add_hotkey("nosuchkey", [] {}), std::invalid_argument);
  EXPECT_THROW(service->add_hotkey("hyper+f8", [] {}), std::invalid_argument);
  EXPECT_TRUE(service->add_hotkey(" F8 ", [] {}).has_value());
  EXPECT_TRUE(service->add_hotkey("ctrl+shift+z", [] {}).has_value());
  service->unhook_all();
  service->unhook_all();  // twice is harmless
}

// A key that never arrives fails here: the service is there for the keys.
// The hook alone must start it (a key recorder is often its only listener).
TEST(WinKeyboardHook, SentKeyReachesItsCallbackOnceOnAnotherThread) {
  auto service = os_bridge::make_keyboard_hook_service();
  Heard hooked, hotkey;
  service->hook([&](const os_bridge::KeyEvent& e) {
    if (e.event_type == "down") hooked.add(e.name);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  press_held(VK_F9);
  ASSERT_TRUE(wait_for([&] { return !hooked.get().empty(); })) << "F9 never reached the hook";
  service->add_hotkey("f9", [&] { hotkey.add("f9"); });
  press_held(VK_F9);
  ASSERT_TRUE(wait_for([&] { return !hotkey.get().empty(); })) << "F9 never reached its hotkey";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(hotkey.get().size(), 1u);
  EXPECT_EQ(hooked.get(), (std::vector<std::string>{"f9", "f9"}));
  EXPECT_NE(hotkey.thread.load(), GetCurrentThreadId());
  EXPECT_NE(hooked.thread.load(), GetCurrentThreadId());
  service->unhook_all();
  press_held(VK_F9);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(hotkey.get().size(), 1u);
  EXPECT_EQ(hooked.get().size(), 2u);
}

// A hook hears every key by its own name, Esc and the modifiers included.
TEST(WinKeyboardHook, AHookAloneHearsEachKeyByItsName) {
  auto service = os_bridge::make_keyboard_hook_service();
  Heard heard;
  os_bridge::KeyHandle h = service->hook([&](const os_bridge::KeyEvent& e) {
    if (e.event_type == "down") heard.add(e.name);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<std::pair<WORD, std::string>> keys = {{'Q', "q"},         {'7', "7"},          {VK_F5, "f5"},
                                                          {VK_ESCAPE, "esc"}, {VK_SPACE, "space"}, {VK_OEM_COMMA, ","},
                                                          {VK_SHIFT, "shift"}};
  std::vector<std::string> want;
  for (const auto& [vk, name] : keys) {
    press_held(vk);
    want.push_back(name);
    ASSERT_TRUE(wait_for([&] { return heard.get().size() >= want.size(); })) << name << " never reached the hook";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(heard.get(), want);
  EXPECT_NE(heard.thread.load(), GetCurrentThreadId());
  // Unhooked from inside its own callback, as a recorder does.
  std::atomic<int> once{0};
  os_bridge::KeyHandle self;
  std::atomic<bool> ready{false};
  self = service->hook([&](const os_bridge::KeyEvent&) {
    while (!ready) std::this_thread::yield();
    ++once;
    service->unhook(self);
  });
  ready = true;
  service->unhook(h);
  press_held('A');
  ASSERT_TRUE(wait_for([&] { return once.load() == 1; })) << "A never reached the second hook";
  press_held('B');
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(once.load(), 1);
  EXPECT_EQ(heard.get(), want);
  service->unhook_all();
}

// Pressed until the service hears it: its hook is set on a thread of its own.
bool press_until_heard(WORD vk, Heard& heard, const std::string& name) {
  const auto has = [&] {
    const auto names = heard.get();
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (int i = 0; i < 20 && !has(); ++i) {
    press_held(vk);
    wait_for(has, 250);
  }
  return has();
}

// Each service hears its own hook: one that starts and ends beside another
// (the program's, which lives as long as the process) leaves it hearing.
TEST(WinKeyboardHook, AServiceThatEndsLeavesAnotherHearingItsKeys) {
  auto kept = os_bridge::make_keyboard_hook_service();
  Heard heard;
  kept->hook([&](const os_bridge::KeyEvent& e) {
    if (e.event_type == "down") heard.add(e.name);
  });
  ASSERT_TRUE(press_until_heard(VK_F7, heard, "f7")) << "F7 never reached the first service";
  {
    auto beside = os_bridge::make_keyboard_hook_service();
    Heard also;
    beside->hook([&](const os_bridge::KeyEvent& e) {
      if (e.event_type == "down") also.add(e.name);
    });
    ASSERT_TRUE(press_until_heard(VK_F7, also, "f7")) << "F7 never reached the second service";
    beside->unhook_all();
  }
  press_held(VK_F6);
  ASSERT_TRUE(wait_for([&] {
    const auto names = heard.get();
    return std::find(names.begin(), names.end(), "f6") != names.end();
  })) << "F6 never reached the service that stayed";
  kept->unhook_all();
}

}  // namespace
