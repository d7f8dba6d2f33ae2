#pragma once
// What the dialog tests share: one application, the answerer of its message
// boxes and a keyboard whose hooks the test fires by hand.

#include <QApplication>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "os_bridge/keyboard.h"
#include "testing/modal_boxes.h"

namespace formtest {

// The dialogs' message boxes block until answered: this answers every one
// of them, from the application's start on, and keeps what they said. A
// test takes every box its dialogs showed (form_fixture.cpp fails one that
// leaves any, and each test starts with none).
inline testkit::ModalBoxes& boxes() {
  static int argc = 1;
  static char name[] = "boost_forms_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  static testkit::ModalBoxes* answerer = new testkit::ModalBoxes();
  return *answerer;
}

inline QApplication& app() {
  boxes();
  return *qApp;
}

struct HookKeyboard : os_bridge::KeyboardModule {
  using KeyboardModule::add_hotkey;
  std::optional<os_bridge::KeyHandle> add_hotkey(const std::string&, os_bridge::HotkeyCallback) override {
    return std::nullopt;
  }
  os_bridge::KeyHandle hook(os_bridge::HookCallback cb) override {
    if (refuse) throw std::runtime_error("no hook");
    hooks[++next] = std::move(cb);
    return {os_bridge::KeyHandle::Kind::hook, "", nullptr, next};
  }
  void unhook(const os_bridge::KeyHandle& h) override { hooks.erase(h.token); }
  void unhook_all() override { hooks.clear(); }
  // Delivers one event to every hook, as the hook thread would, without
  // running the UI thread's queue.
  void send(const std::string& name, const std::string& kind = "down") {
    auto copy = hooks;
    for (auto& [t, cb] : copy) cb(os_bridge::KeyEvent{kind, name});
  }
  void type(const std::string& name, const std::string& kind = "down") {
    send(name, kind);
    QApplication::processEvents();
  }
  std::map<std::uint64_t, os_bridge::HookCallback> hooks;
  std::uint64_t next = 0;
  bool refuse = false;
};

}  // namespace formtest
