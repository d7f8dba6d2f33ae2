#include <gtest/gtest.h>

#include <stdexcept>

#include "common/clock.h"
#include "os_bridge/sim_desktop.h"
#include "runtime/hardware_input.h"

namespace {

// A clock whose wait during the button hold fails, as an interrupted sleep would.
class HoldFails : public common::SystemClock {
 public:
  void sleep(double seconds) override {
    if (seconds > 0.05) throw std::runtime_error("sleep interrupted");
  }
};

TEST(HardwareClick, ButtonIsReleasedWhenTheHoldThrows) {
  os_bridge::ScopedSimDesktop desk;
  auto previous = common::set_clock(std::make_shared<HoldFails>());
  EXPECT_THROW(frontdesk::click_hardware(200, 150), std::runtime_error);
  common::set_clock(previous);
  EXPECT_FALSE(desk->left_button_down());
  int downs = 0, ups = 0;
  for (const auto& in : desk->sent_inputs()) {
    downs += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftdown) != 0;
    ups += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftup) != 0;
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

}  // namespace
