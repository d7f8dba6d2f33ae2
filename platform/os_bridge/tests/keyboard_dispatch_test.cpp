#include <gtest/gtest.h>

#include <stdexcept>

#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/keyboard.h"
#include "testing/fake_clock.h"

using namespace os_bridge;

TEST(KeyNames, Normalisation) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"Ctrl+Shift+A", "ctrl+shift+a"},
      {"shift+ctrl+a", "ctrl+shift+a"},
      {"Command+Option+Escape", "alt+cmd+esc"},
      {"ctrl+minus", "ctrl+-"},
      {"  F5 ", "f5"},
      {"Return", "enter"},
      {"KP_Enter", "enter"},
      {"KP_7", "7"},
      {"Escape", "esc"},
      {"Control_L", "ctrl"},
      {"control", "ctrl"},
      {"Option", "alt"},
      {"super", "cmd"},
      {"meta", "cmd"},
      {"Command", "cmd"},
      {"esc", "esc"},
      {"F12", "f12"},
      {"A", "a"},
      {"+", "+"},
      {"ctrl++", "ctrl"},
      {"+a", "a"},
      {"a+", "a"},
      {"ctrl+ctrl+x", "ctrl+x"},
      {"a+a", "a+a"},
      {"a+control_l", "a+ctrl"},
      {" ctrl + alt + del ", "ctrl+alt+del"},
      {"", ""},
      {"   ", ""},
      {"+ + +", ""},
      {std::nullopt, ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MacKeyboardAdapter::_normalize_name(in), out) << in.value_or("<none>");
}

namespace {

class Dispatch : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  MacKeyboardAdapter kb;
  std::vector<std::string> log;

  KeyHandle record_hook(const std::string& tag = "hook") {
    return kb.hook([this, tag](const KeyEvent& e) { log.push_back(tag + ":" + e.event_type + ":" + e.name); });
  }
  std::optional<KeyHandle> record_hotkey(const std::string& key, const std::string& tag) {
    return kb.add_hotkey(key, [this, tag] { log.push_back(tag); });
  }
};

}  // namespace

TEST_F(Dispatch, HooksSeeEveryPressAndHotkeysTheirOwnName) {
  record_hook();
  record_hotkey("Ctrl+Shift+A", "combo");
  record_hotkey("b", "b");
  kb._dispatch_key_down("shift+ctrl+a");
  clock->advance(0.1);
  kb._dispatch_key_down("b");
  clock->advance(0.1);
  kb._dispatch_key_down("c");
  EXPECT_EQ(log, (std::vector<std::string>{"hook:down:ctrl+shift+a", "combo", "hook:down:b", "b", "hook:down:c"}));
}

TEST_F(Dispatch, TheSameNameWithin35msIsOnePress) {
  record_hook();
  kb._dispatch_key_down("a");
  clock->advance(0.020);
  kb._dispatch_key_down("a");  // dropped
  clock->advance(0.010);
  kb._dispatch_key_down("b");  // another name
  clock->advance(0.020);
  kb._dispatch_key_down("a");  // 50 ms after the dispatched one
  clock->advance(0.030);
  kb._dispatch_key_down("a");  // dropped: 30 ms after the last dispatched
  EXPECT_EQ(log, (std::vector<std::string>{"hook:down:a", "hook:down:b", "hook:down:a"}));
}

TEST_F(Dispatch, TheDuplicateWindowEndsAt35ms) {
  record_hook();
  kb._dispatch_key_down("a");
  clock->advance(0.034);
  kb._dispatch_key_down("a");  // dropped
  clock->advance(0.002);
  kb._dispatch_key_down("a");  // 36 ms after the dispatched one
  EXPECT_EQ(log, (std::vector<std::string>{"hook:down:a", "hook:down:a"}));
}

TEST_F(Dispatch, ATextFieldPressReachesHooksButNoHotkeyAndItsEchoIsDropped) {
  record_hook();
  record_hotkey("a", "hotkey");
  kb._dispatch_key_down("a", /*allow_hotkeys=*/false);
  clock->advance(0.010);
  kb._dispatch_key_down("a", true);  // the other source's report of the same press
  EXPECT_EQ(log, (std::vector<std::string>{"hook:down:a"}));
  clock->advance(0.1);
  kb._dispatch_key_down("", true);
  kb._dispatch_key_down("  ", true);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Dispatch, ShiftedKeysFallBackToTheBareKeysHotkeys) {
  record_hook();
  record_hotkey("a", "bare");
  kb._dispatch_key_down("shift+a", true, "a");
  EXPECT_EQ(log, (std::vector<std::string>{"hook:down:shift+a", "bare"}));
  log.clear();
  record_hotkey("shift+a", "shifted");
  clock->advance(0.1);
  kb._dispatch_key_down("shift+a", true, "a");
  EXPECT_EQ(log, (std::vector<std::string>{"hook:down:shift+a", "shifted"}));
}

TEST_F(Dispatch, AFailingCallbackDoesNotStopTheOthers) {
  kb.hook([](const KeyEvent&) { throw std::runtime_error("recorder broke"); });
  record_hook("second");
  kb.add_hotkey("x", [] { throw 42; });
  record_hotkey("x", "hotkey");
  kb._dispatch_key_down("x");
  EXPECT_EQ(log, (std::vector<std::string>{"second:down:x", "hotkey"}));
}

TEST_F(Dispatch, CallbacksMayChangeTheRegistrationsFromTheNextPressOn) {
  KeyHandle self;
  self = kb.hook([&](const KeyEvent& e) {
    log.push_back("once:" + e.name);
    kb.unhook(self);
  });
  record_hook("stays");
  kb._dispatch_key_down("a");
  clock->advance(0.1);
  kb._dispatch_key_down("b");
  EXPECT_EQ(log, (std::vector<std::string>{"once:a", "stays:down:a", "stays:down:b"}));
}

TEST_F(Dispatch, HandlesRemoveExactlyTheirOwnEntry) {
  auto h1 = record_hotkey("f5", "one");
  auto h2 = record_hotkey("F5", "two");  // same name and callback again: runs twice per press
  ASSERT_TRUE(h1 && h2);
  EXPECT_EQ(h1->name, "f5");
  EXPECT_EQ(detail::AdapterRegistrations::hotkey_count(kb, "f5"), 2u);
  kb.unhook(*h1);
  kb._dispatch_key_down("f5");
  EXPECT_EQ(log, (std::vector<std::string>{"two"}));
  kb.unhook(*h2);
  EXPECT_TRUE(detail::AdapterRegistrations::has_hotkey_entry(kb, "f5"));  // the entry stays, empty
  EXPECT_EQ(detail::AdapterRegistrations::hotkey_count(kb, "f5"), 0u);
  kb.unhook(*h2);          // again: no effect
  kb.unhook(KeyHandle{});  // anything else: no effect
  EXPECT_FALSE(kb.add_hotkey(" + + ", [] {}));
  EXPECT_TRUE(kb.add_hotkey(" + ", [] {}));  // "+" alone is a key
  EXPECT_FALSE(kb.add_hotkey("", [] {}));
}

TEST_F(Dispatch, BoundArgumentsArePassedAndTheResultDiscarded) {
  int sum = 0;
  auto h = kb.add_hotkey(
      "ctrl+1", [&](int a, int b) { return sum += a + b; }, 2, 3);
  ASSERT_TRUE(h);
  kb._dispatch_key_down("ctrl+1");
  EXPECT_EQ(sum, 5);
}

TEST_F(Dispatch, UnhookAllHotkeysKeepsTheHooks) {
  record_hook();
  record_hotkey("a", "hotkey");
  kb.unhook_all_hotkeys();
  EXPECT_EQ(detail::AdapterRegistrations::hook_count(kb), 1u);
  kb._dispatch_key_down("a");
  EXPECT_EQ(log, (std::vector<std::string>{"hook:down:a"}));
  kb.unhook_all();
  EXPECT_EQ(detail::AdapterRegistrations::hook_count(kb), 0u);
  EXPECT_FALSE(detail::AdapterRegistrations::has_hotkey_entry(kb, "a"));
}
