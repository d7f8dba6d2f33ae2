#pragma once
// A simulated desktop with its capture service, a fake clock, and emulator
// windows whose game area shows a chosen picture.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "os_bridge/sim_desktop.h"
#include "testing/fake_clock.h"
#include "titan_runner/desktop_capture.h"
#include "titan_runner/sim_screen.h"

namespace titan_test {

// A fake clock whose n-th sleep from now on throws.
class FailingClock : public testkit::FakeClock {
 public:
  void fail_on_sleep(int n) {
    sleeps_ = 0;
    fail_at_ = n;
  }
  void sleep(double seconds) override {
    if (fail_at_ > 0 && ++sleeps_ == fail_at_) throw std::runtime_error("clock broke");
    FakeClock::sleep(seconds);
  }

 private:
  int sleeps_ = 0;
  int fail_at_ = 0;
};

class ScopedFailingClock {
 public:
  ScopedFailingClock() : clock_(std::make_shared<FailingClock>()), previous_(common::set_clock(clock_)) {}
  ~ScopedFailingClock() { common::set_clock(previous_); }
  FailingClock* operator->() { return clock_.get(); }

 private:
  std::shared_ptr<FailingClock> clock_;
  std::shared_ptr<common::Clock> previous_;
};

struct Desk {
  ScopedFailingClock clock;
  os_bridge::ScopedSimDesktop desk;
  std::shared_ptr<titan_runner::SimScreen> screen = std::make_shared<titan_runner::SimScreen>(*desk);
  titan_runner::ScopedDesktopCapture capture{screen};
  std::vector<std::string> lines;

  // A MuMu window whose client area is `client`.
  os_bridge::wt::HWND emulator(common::Rect client, os_bridge::wt::DWORD pid = 4242) {
    desk->add_process(pid, "C:\\Program Files\\Netease\\MuMu\\MuMuPlayer.exe");
    common::Rect outer{client.left - 8, client.top - 31, client.width + 16, client.height + 39};
    return desk->add_window("MuMu安卓设备", outer, client, pid);
  }
  common::LogFn log() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

}  // namespace titan_test
