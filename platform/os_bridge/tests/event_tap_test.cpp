#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/keyboard.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using namespace os_bridge;

namespace {

constexpr CGEventFlags CTRL = 0x40000, ALT = 0x80000, SHIFT = 0x20000, CMD = 0x100000;

class EventTap : public ::testing::Test {
 protected:
  EventTap() { ev.set_listen_access(true); }
  ~EventTap() override { ev.set_tap_create_gate(false); }

  // Keys from the tap, each a while after the last, as a person types.
  bool key(int code, CGEventFlags flags = 0, bool repeat = false) {
    clock->advance(0.1);
    return ev.deliver_key(code, flags, repeat);
  }
  void record() {
    kb.hook([this](const KeyEvent& e) {
      std::lock_guard<std::mutex> lock(mu);
      names.push_back(e.name);
    });
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mu);
    return names;
  }

  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  SimEventSystem& ev = mac->events();
  std::mutex mu;
  std::vector<std::string> names;
  MacKeyboardAdapter kb;  // last: gone before the simulation it uses
};

std::string thread_name() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

}  // namespace

TEST_F(EventTap, WithoutPermissionAttemptsAreThrottledUnlessForced) {
  ev.set_listen_access(false);
  for (int i = 0; i < 10; ++i) kb.add_hotkey("f" + std::to_string(i + 1), [] {});
  EXPECT_EQ(ev.count("CGPreflightListenEventAccess"), 1);
  EXPECT_FALSE(kb.retry_event_tap());
  EXPECT_EQ(ev.count("CGPreflightListenEventAccess"), 2);
  clock->advance(1.9);
  EXPECT_FALSE(kb._ensure_event_tap());
  EXPECT_EQ(ev.count("CGPreflightListenEventAccess"), 2);
  clock->advance(0.1);
  EXPECT_FALSE(kb._ensure_event_tap());
  EXPECT_EQ(ev.count("CGPreflightListenEventAccess"), 3);
  EXPECT_EQ(ev.count("CGEventTapCreate"), 0);
  EXPECT_EQ(detail::AdapterRegistrations::hotkey_count(kb, "f10"), 1u);
}

TEST_F(EventTap, OneTapThreadNamesKeysByCodeAndModifiers) {
  EXPECT_FALSE(kb.global_tap_active());
  std::string tap_thread;
  kb.add_hotkey("a", [&] { tap_thread = thread_name(); });
  EXPECT_TRUE(kb.global_tap_active());
  EXPECT_TRUE(kb._ensure_event_tap(true));
  kb.add_hotkey("b", [] {});
  EXPECT_EQ(ev.count("CGEventTapCreate"), 1);
  record();

  EXPECT_TRUE(key(0));
  EXPECT_EQ(tap_thread, "vexo-mac-hotkey");  // Linux keeps 15 characters
  tap_thread.clear();
  EXPECT_TRUE(key(0, SHIFT));  // shift+a with the bare key: the hotkey for a fires
  EXPECT_FALSE(tap_thread.empty());
  key(122, SHIFT);
  key(0, CMD | SHIFT);
  key(23, CTRL | ALT);
  key(89);
  key(26);
  key(76);
  key(36);
  key(69);                               // no name
  key(0, 0, /*repeat=*/true);            // auto-repeat
  ev.deliver(kCGEventKeyUp, 0);          // not a key-down
  ev.deliver(kCGEventFlagsChanged, 56);  // nor this
  EXPECT_EQ(seen(), (std::vector<std::string>{"a", "shift+a", "shift+f1", "shift+cmd+a", "ctrl+alt+5", "7", "7",
                                              "enter", "enter"}));
}

TEST_F(EventTap, ATapTheSystemSwitchesOffIsSwitchedOnAgain) {
  record();
  ASSERT_TRUE(kb.global_tap_active());
  EXPECT_TRUE(ev.disable_tap(kSimTapDisabledByTimeout));
  EXPECT_TRUE(key(1));
  EXPECT_TRUE(ev.disable_tap(kSimTapDisabledByUserInput));
  EXPECT_TRUE(key(2));
  EXPECT_EQ(seen(), (std::vector<std::string>{"s", "d"}));
}

TEST_F(EventTap, ActiveOnlyOncePublishedAndNoLongerAfterShutdown) {
  ev.set_tap_create_gate(true);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(kb._ensure_event_tap());  // waits its 0.35 s, the thread still starting
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(340));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_FALSE(kb.global_tap_active());
  EXPECT_FALSE(kb.retry_event_tap());  // starting: no second thread
  ev.set_tap_create_gate(false);
  EXPECT_TRUE(testkit::wait_until([&] { return kb.global_tap_active(); }));
  EXPECT_EQ(ev.count("CGEventTapCreate"), 1);
  kb.shutdown();
  EXPECT_FALSE(kb.global_tap_active());
  EXPECT_EQ(ev.running_loops(), 0);
  EXPECT_EQ(ev.count("CGEventTapEnable:off"), 1);
  // The thread has ended and reset the start: a new tap can come up.
  EXPECT_TRUE(kb.retry_event_tap());
}

TEST_F(EventTap, ShutdownFromAHotkeyOnTheTapThreadDoesNotWaitOnItself) {
  std::atomic<bool> returned{false};
  kb.add_hotkey("q", [&] {
    kb.shutdown();
    returned = true;
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(key(12));
  EXPECT_TRUE(returned);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_FALSE(kb.global_tap_active());
  EXPECT_EQ(detail::AdapterRegistrations::hotkey_count(kb, "q"), 0u);
}

TEST_F(EventTap, ShutdownWithoutATapOnlyRemovesRegistrations) {
  ev.set_listen_access(false);
  record();
  kb.add_hotkey("x", [] {});
  kb.shutdown();
  EXPECT_EQ(detail::AdapterRegistrations::hook_count(kb), 0u);
  EXPECT_FALSE(detail::AdapterRegistrations::has_hotkey_entry(kb, "x"));
  EXPECT_EQ(ev.count("CGEventTapEnable:off"), 0);
  EXPECT_EQ(ev.count("CFRunLoopStop"), 0);
}

TEST_F(EventTap, ARefusedOrFailedTapLetsALaterAttemptStartAgain) {
  ev.set_tap_refused(true);
  EXPECT_FALSE(kb.retry_event_tap());
  ev.set_tap_refused(false);
  EXPECT_TRUE(kb.retry_event_tap());
  kb.shutdown();

  ev.fail_call("CFRunLoopAddSource");
  EXPECT_FALSE(kb.retry_event_tap());
  EXPECT_FALSE(kb.global_tap_active());
  EXPECT_TRUE(kb.retry_event_tap());

  // The run loop ending by itself leaves the adapter idle.
  kb.shutdown();
  ev.set_run_loop_returns_at_once(true);
  kb.retry_event_tap();
  EXPECT_TRUE(testkit::wait_until([&] { return !kb.global_tap_active(); }));
  ev.set_run_loop_returns_at_once(false);
  EXPECT_TRUE(kb.retry_event_tap());
}

TEST_F(EventTap, AThreadThatCannotBeStartedDoesNotBlockLaterStarts) {
  detail::fail_next_tap_thread_start();
  EXPECT_THROW(kb.add_hotkey("a", [] {}), std::system_error);
  EXPECT_FALSE(detail::AdapterRegistrations::has_hotkey_entry(kb, "a"));
  EXPECT_TRUE(kb.retry_event_tap());
  EXPECT_TRUE(kb.global_tap_active());
}

namespace {
std::promise<void>* EXIT_PAUSED = nullptr;
std::shared_future<void>* EXIT_GO = nullptr;
std::atomic<int> EXITS{0};
void pause_first_exit() {
  if (EXITS++ == 0) {
    EXIT_PAUSED->set_value();
    EXIT_GO->wait();
  }
}
}  // namespace

TEST_F(EventTap, AnOldTapThreadsExitLeavesANewerTapAlone) {
  std::promise<void> paused, go;
  std::shared_future<void> go_future = go.get_future().share();
  EXIT_PAUSED = &paused;
  EXIT_GO = &go_future;
  EXITS = 0;
  detail::set_tap_exit_hook(&pause_first_exit);

  ev.set_tap_refused(true);
  EXPECT_FALSE(kb.retry_event_tap());  // the old thread gave up and waits before its last step
  paused.get_future().wait();
  ev.set_tap_refused(false);
  EXPECT_TRUE(kb.retry_event_tap());
  go.set_value();
  for (int i = 0; i < 50; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(kb.global_tap_active());
  EXPECT_TRUE(key(0));
  detail::set_tap_exit_hook(nullptr);
}

TEST_F(EventTap, AskingForThePermission) {
  testkit::TempDir dir;
  ev.set_open_program((dir / "missing-open").string());  // a failed opener is ignored

  EXPECT_TRUE(kb.request_global_hotkey_permission());  // already granted
  EXPECT_EQ(ev.count("CGRequestListenEventAccess"), 0);
  kb.shutdown();

  ev.set_listen_access(false);
  EXPECT_FALSE(kb.request_global_hotkey_permission(false));
  EXPECT_EQ(ev.count("CGRequestListenEventAccess"), 1);

  ev.set_request_grants(true);
  EXPECT_TRUE(kb.request_global_hotkey_permission(true));
  EXPECT_EQ(ev.count("CGRequestListenEventAccess"), 2);

  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_TRUE(kb.request_global_hotkey_permission());
}
