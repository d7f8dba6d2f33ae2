#pragma once
// One simulated emulator window for an end-to-end test: a MuMu device whose
// screens a test describes as a screen script, found by the real background
// channel behind window HWND and read by the real OCR, on the fake clock.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "scan_world.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"

namespace e2e {

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr common::Hwnd HWND = 4646;

  // The screens and moves of the device; the script goes before the test
  // runs, so the real OCR engine is the one installed.
  virtual void describe(testkit::ScreenScript& script) = 0;
  virtual int label_px() const { return 22; }

  void SetUp() override {
    if (auto why = ocr_unavailable()) GTEST_FAIL() << *why;
    emu_link::detail::reset_module_state();
    device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    {
      testkit::ScreenScript script;
      describe(script);
      device->load(script, label_px());
    }
    attach_device(*device, tmp.path(), HWND);
  }
  void TearDown() override {
    device.reset();
    emu_link::detail::reset_module_state();
  }

  // The background channel to the device, its window 540×960.
  std::shared_ptr<common::InputChannel> link(autopilot::LogFn log = {}) {
    if (!log) log = [this](const std::string& l) { lines.push_back(l); };
    return std::make_shared<emu_link::EmuLink>(HWND, std::move(log), [](common::Hwnd) {
      return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
    });
  }
  // The screens entered so far, for failure messages.
  std::string trail() const {
    std::string t;
    for (const auto& l : device->history()) t += l + " ";
    return t;
  }
  // A session on the device's background channel, its lines kept in `lines`.
  std::unique_ptr<ScanSession> scan_session() {
    autopilot::SessionArgs a;
    a.hwnd = HWND;
    a.channel = link();
    a.log = [this](const std::string& l) { lines.push_back(l); };
    return std::make_unique<ScanSession>(std::move(a));
  }
  // What was logged and the screens entered, for failure messages.
  std::string said() const {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t + trail();
  }

  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  std::unique_ptr<testkit::SimulatedDevice> device;
  std::vector<std::string> lines;
};

}  // namespace e2e
