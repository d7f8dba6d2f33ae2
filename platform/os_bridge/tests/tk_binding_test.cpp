#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <thread>

#include "os_bridge/detail/keyboard_state.h"
#include "os_bridge/keyboard.h"
#include "qt_app.h"
#include "testing/fake_clock.h"

using namespace os_bridge;

namespace {

struct Press {
  std::vector<std::string> hooks;
  std::vector<std::string> hotkeys;
};

// One toolkit key event into a fresh adapter with hotkeys for `watch`.
Press press(const TkKeyEvent& e, const std::vector<std::string>& watch) {
  MacKeyboardAdapter kb;
  Press out;
  kb.hook([&](const KeyEvent& ev) { out.hooks.push_back(ev.name); });
  for (const auto& w : watch) kb.add_hotkey(w, [&out, w] { out.hotkeys.push_back(w); });
  kb._on_tk_key(e);
  return out;
}

}  // namespace

TEST(TkKeyBinding, KeySymbolsStatesAndTextFields) {
  testkit::ScopedFakeClock clock;
  struct Case {
    TkKeyEvent event;
    std::vector<std::string> hooks;
    std::vector<std::string> watch;
    std::vector<std::string> fired;
  };
  const Case cases[] = {
      {{"a", "0", "Button"}, {"a"}, {"a"}, {"a"}},
      {{"a", "0", "Entry"}, {"a"}, {"a"}, {}},
      {{"a", "0", "TEntry"}, {"a"}, {"a"}, {}},
      {{"a", "0", "TCombobox"}, {"a"}, {"a"}, {}},
      {{"a", "0", std::nullopt}, {"a"}, {"a"}, {"a"}},
      {{"A", "5", "Button"}, {"ctrl+shift+a"}, {"ctrl+shift+a", "a"}, {"ctrl+shift+a"}},
      {{"A", "1", "Button"}, {"shift+a"}, {"a"}, {"a"}},  // the bare key's hotkey
      {{"A", "2", "Button"}, {"a"}, {}, {}},              // Caps Lock is ignored
      {{"x", "16", "Button"}, {"alt+x"}, {}, {}},
      {{"x", "128", "Button"}, {"alt+x"}, {}, {}},
      {{"x", "131072", "Button"}, {"alt+x"}, {}, {}},
      {{"x", "8", "Button"}, {"cmd+x"}, {}, {}},
      {{"x", "12", "Button"}, {"ctrl+cmd+x"}, {}, {}},
      {{"F5", "1", "Button"}, {"shift+f5"}, {"f5"}, {}},  // no bare key for F-keys
      {{"F13", "0", "Button"}, {"f13"}, {}, {}},
      {{"KP_Enter", "0", "Button"}, {"enter"}, {}, {}},
      {{"KP_3", "0", "Button"}, {"3"}, {}, {}},
      {{"Shift_L", "1", "Button"}, {"shift"}, {}, {}},
      {{"Home", "0", "Button"}, {}, {}, {}},
      {{"End", "0", "Button"}, {}, {}, {}},
      {{"Delete", "0", "Button"}, {}, {}, {}},
      {{"Prior", "0", "Button"}, {}, {}, {}},
      {{"exclam", "1", "Button"}, {}, {}, {}},
      {{"a", "abc", "Button"}, {"a"}, {}, {}},  // not a number: no modifiers
      {{"a", "", "Button"}, {"a"}, {}, {}},
      {{"a", " 5", "Button"}, {"ctrl+shift+a"}, {}, {}},
      // A whole number of any length is read by its own bits.
      {{"a", "18446744073709551621", "Button"}, {"ctrl+shift+a"}, {}, {}},  // 2^64 + 5
      {{"a", "100000000000000000000", "Button"}, {"a"}, {}, {}},            // 10^20: none of the mask bits
      {{"a", "-1", "Button"}, {"ctrl+alt+shift+cmd+a"}, {}, {}},
      {{"a", "-99999999999999999999", "Button"}, {"shift+a"}, {}, {}},
  };
  for (const auto& c : cases) {
    auto got = press(c.event, c.watch);
    EXPECT_EQ(got.hooks, c.hooks) << c.event.keysym << " " << c.event.state;
    EXPECT_EQ(got.hotkeys, c.fired) << c.event.keysym << " " << c.event.state;
  }
}

TEST(TkKeyBinding, KeyPressesInTheApplicationsWidgets) {
  osb_test::qt_app();
  testkit::ScopedFakeClock clock;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* button = new QPushButton("go");
  auto* edit = new QLineEdit;
  auto* spin = new QSpinBox;
  layout->addWidget(button);
  layout->addWidget(edit);
  layout->addWidget(spin);

  MacKeyboardAdapter kb;
  EXPECT_TRUE(kb.offers_attach_tk_root());
  kb.attach_tk_root(nullptr);
  kb.attach_tk_root(&window);
  kb.attach_tk_root(&window);
  std::vector<std::string> hooks, hotkeys;
  kb.hook([&](const KeyEvent& e) { hooks.push_back(e.name); });
  kb.add_hotkey("a", [&] { hotkeys.push_back("a"); });
  kb.add_hotkey("ctrl+shift+a", [&] { hotkeys.push_back("ctrl+shift+a"); });
  kb.add_hotkey("7", [&] { hotkeys.push_back("7"); });

  QTest::keyClick(button, Qt::Key_A);
  clock->advance(0.1);
  QTest::keyClick(edit, Qt::Key_A);  // typing: hooks only
  clock->advance(0.1);
  QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  clock->advance(0.1);
  QTest::keyClick(button, Qt::Key_7, Qt::KeypadModifier);
  clock->advance(0.1);
  QTest::keyClick(spin, Qt::Key_7);
  clock->advance(0.1);
  QTest::keyClick(button, Qt::Key_Escape);
  clock->advance(0.1);
  QTest::keyClick(button, Qt::Key_Home);

  // The test driver presses the modifiers first, as a keyboard does.
  EXPECT_EQ(hooks, (std::vector<std::string>{"a", "a", "shift", "ctrl", "ctrl+shift+a", "7", "7", "esc"}));
  EXPECT_EQ(hotkeys, (std::vector<std::string>{"a", "ctrl+shift+a", "7"}));
  EXPECT_EQ(edit->text(), "a");  // the field still got its key
}

TEST(TkKeyBinding, RegisteringBindsTheApplicationByItself) {
  osb_test::qt_app();
  testkit::ScopedFakeClock clock;
  QPushButton button("go");
  MacKeyboardAdapter kb;
  std::vector<std::string> hooks;
  kb.hook([&](const KeyEvent& e) { hooks.push_back(e.name); });
  QTest::keyClick(&button, Qt::Key_B);
  clock->advance(0.1);
  // unhook_all leaves the binding in place; nothing is left to call.
  kb.unhook_all();
  QTest::keyClick(&button, Qt::Key_C);
  EXPECT_EQ(hooks, (std::vector<std::string>{"b"}));
}

TEST(TkKeyBinding, OnlyTheUiThreadBindsAndALaterCallCatchesUp) {
  osb_test::qt_app();
  testkit::ScopedFakeClock clock;
  QPushButton button("go");
  MacKeyboardAdapter kb;
  std::vector<std::string> hooks;
  std::thread worker([&] { kb.hook([&](const KeyEvent& e) { hooks.push_back(e.name); }); });
  worker.join();
  QTest::keyClick(&button, Qt::Key_B);
  EXPECT_TRUE(hooks.empty());
  kb.attach_tk_root(&button);
  clock->advance(0.1);
  QTest::keyClick(&button, Qt::Key_C);
  EXPECT_EQ(hooks, (std::vector<std::string>{"c"}));
}

// The adapter lives as long as the process; an application made after the
// first one ended (the program started again) hears its keys as well, also
// through a root at an address the old application's root had, and a key
// the old one heard last, on a clock that reads as it read then (a test's).
TEST(TkKeyBinding, AnApplicationStartedAgainIsBoundAgain) {
  osb_test::qt_app();
  testkit::ScopedFakeClock clock;
  MacKeyboardAdapter kb;
  std::vector<std::string> hooks;
  kb.hook([&](const KeyEvent& e) { hooks.push_back(e.name); });
  auto press_in_a_window = [&](Qt::Key key) {
    QWidget window;
    kb.attach_tk_root(&window);
    QTest::keyClick(&window, key);
    clock->advance(0.1);
  };
  press_in_a_window(Qt::Key_F8);
  delete &osb_test::qt_app();
  osb_test::qt_app();
  press_in_a_window(Qt::Key_F9);
  delete &osb_test::qt_app();
  osb_test::qt_app();
  {
    testkit::ScopedFakeClock started_again;
    press_in_a_window(Qt::Key_F9);
  }
  EXPECT_EQ(hooks, (std::vector<std::string>{"f8", "f9", "f9"}));
}

// The adapter's lock covers the bound-root set alone: while the filter goes
// into the toolkit, the tap thread's dispatch can take it.
namespace {
MacKeyboardAdapter* binding_adapter = nullptr;
std::vector<bool> lock_held_while_installing;
}  // namespace

TEST(TkKeyBinding, TheLockIsNotHeldWhileTheFilterGoesIn) {
  osb_test::qt_app();
  testkit::ScopedFakeClock clock;
  MacKeyboardAdapter kb;
  binding_adapter = &kb;
  lock_held_while_installing.clear();
  detail::set_tk_install_hook(
      [] { lock_held_while_installing.push_back(detail::AdapterRegistrations::lock_held(*binding_adapter)); });
  QWidget window;
  kb.attach_tk_root(&window);
  kb.attach_tk_root(&window);  // bound already: the toolkit is not asked again
  detail::set_tk_install_hook(nullptr);
  binding_adapter = nullptr;
  EXPECT_EQ(lock_held_while_installing, (std::vector<bool>{false}));
  std::vector<std::string> hooks;
  kb.hook([&](const KeyEvent& e) { hooks.push_back(e.name); });
  QTest::keyClick(&window, Qt::Key_G);
  EXPECT_EQ(hooks, (std::vector<std::string>{"g"}));
}
