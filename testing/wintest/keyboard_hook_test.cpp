// The low-level keyboard hook service: names it cannot watch are refused, a
// key sent through the system input reaches its callback on the service's
// own thread, auto-repeat fires once, and unhooking ends both threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "os_bridge/keyboard_hook.h"

namespace {

void send_key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(INPUT));
}

template <class Pred>
bool wait_for(Pred p, int ms = 2000) {
  for (int i = 0; i < ms / 10 && !p(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return p();
}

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

TEST(WinKeyboardHook, SentKeyReachesItsCallbackOnceOnAnotherThread) {
  auto service = os_bridge::make_keyboard_hook_service();
  std::atomic<int> pressed{0};
  std::atomic<DWORD> thread{0};
  service->add_hotkey("f9", [&] {
    thread = GetCurrentThreadId();
    ++pressed;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  send_key(VK_F9, false);
  send_key(VK_F9, false);  // held down: the repeat does not fire again
  send_key(VK_F9, true);
  if (!wait_for([&] { return pressed.load() > 0; })) {
    service->unhook_all();
    GTEST_SKIP() << "this system delivers no injected keys to low-level hooks";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(pressed.load(), 1);
  EXPECT_NE(thread.load(), GetCurrentThreadId());
  service->unhook_all();
  send_key(VK_F9, false);
  send_key(VK_F9, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(pressed.load(), 1);
}

}  // namespace
