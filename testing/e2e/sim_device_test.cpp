// The real background channel against the simulated device, and what our OCR
// engine reads off the frames the channel grabs.
#include "testing/sim_device.h"

#include "scan_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/text.h"
#include "emu_link/emu_channel.h"
#include "emu_link/instances.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/module_state.h"
#include "familiar_reforge/ocr.h"
#include "testing/temp_dir.h"
#include "titan_muster/ocr_frame.h"

namespace {

constexpr common::Hwnd HWND = 4242;

class SimDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_link::detail::reset_module_state();
    device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    e2e::attach_device(*device, tmp.path(), HWND);
    link = std::make_unique<emu_link::EmuLink>(
        HWND, [this](const std::string& line) { logs.push_back(line); },
        [](common::Hwnd) {
          return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
        });
  }
  void TearDown() override {
    if (link) link->close();
    link.reset();
    device.reset();
    emu_link::detail::reset_module_state();
  }

  testkit::TempDir tmp;
  std::unique_ptr<testkit::SimulatedDevice> device;
  std::unique_ptr<emu_link::EmuLink> link;
  std::vector<std::string> logs;
};

bool reads(const common::OcrLines& lines, const std::string& word) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return common::contains(l.text, word); });
}

TEST_F(SimDeviceTest, TheChannelGrabsTheScreenTapsMoveItAndAppsFollow) {
  device->screen({"home", {{"城镇", {0.5, 0.93}, 26}, {"野外", {0.85, 0.93}, 26}}, {40, 32, 24}, {}});
  device->screen({"town", {{"返回", {0.1, 0.05}, 24}}, {20, 60, 20}, {}});
  device->on_tap("home", {0.4, 0.9, 0.6, 0.96}, "town");
  device->on_key("town", 4, "home");
  device->install("com.gof.china");
  device->start("home");

  auto frame = link->grab();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->cols, 540);
  EXPECT_EQ(frame->rows, 960);
  cv::Mat diff;
  cv::absdiff(*frame, device->frame_of("home"), diff);
  EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);

  EXPECT_TRUE(link->click({0.5, 0.93}));
  EXPECT_EQ(device->current(), "town");
  EXPECT_TRUE(link->key("back"));
  EXPECT_EQ(device->current(), "home");

  EXPECT_TRUE(link->launch_app("com.gof.china"));
  EXPECT_EQ(device->focused(), "com.gof.china");
  EXPECT_EQ(link->foreground_package(), "com.gof.china");
  EXPECT_TRUE(link->stop_app("com.gof.china"));
  EXPECT_EQ(device->focused(), "");
}

TEST_F(SimDeviceTest, OurOcrReadsTheLabelsOfAGrabbedFrame) {
  if (auto why = e2e::ocr_unavailable()) GTEST_FAIL() << *why;
  device->screen({"home",
                  {{"城镇", {0.5, 0.93}, 26}, {"联盟", {0.2, 0.93}, 26}, {"战力 1234567", {0.3, 0.05}, 22}},
                  {40, 32, 24},
                  {}});
  device->start("home");
  auto frame = link->grab();
  ASSERT_TRUE(frame);
  const common::OcrLines lines = titan_muster::ocr_frame(*frame);
  EXPECT_TRUE(reads(lines, "城镇"));
  EXPECT_TRUE(reads(lines, "联盟"));
  EXPECT_TRUE(reads(lines, "1234567"));
  for (const auto& l : lines) {
    if (!common::contains(l.text, "城镇")) continue;
    EXPECT_NEAR(l.x, 0.5, 0.05);
    EXPECT_NEAR(l.y, 0.93, 0.03);
  }
}

TEST_F(SimDeviceTest, ADeviceThatStopsAnsweringScreencapGivesNoFrame) {
  device->screen({"home", {{"城镇", {0.5, 0.93}, 26}}, {40, 32, 24}, {}});
  device->start("home");
  ASSERT_TRUE(link->grab());
  device->fail_screencap(true);
  EXPECT_FALSE(link->grab());
  device->fail_screencap(false);
  EXPECT_TRUE(link->grab());
}

// A night of hosting sends a device hundreds of thousands of commands: it
// keeps the last ones, so a soak measures the program's memory, not its own.
TEST_F(SimDeviceTest, ADeviceKeepsTheLastCommandsAndScreensOfALongNight) {
  device->screen({"a", {}, {40, 32, 24}, {}});
  device->screen({"b", {}, {24, 32, 40}, {}});
  device->on_tap("a", {0, 0, 1, 1}, "b").on_tap("b", {0, 0, 1, 1}, "a");
  device->start("a");
  const std::size_t n = testkit::SimulatedDevice::KEPT + 7;
  for (std::size_t i = 0; i < n; ++i) {
    device->touch("DOWN", {0.5, 0.5});
    device->touch("UP", {0.5, 0.5});
  }
  const auto commands = device->commands();
  ASSERT_EQ(commands.size(), testkit::SimulatedDevice::KEPT);
  EXPECT_EQ(commands.back(), "window UP 270 480");
  EXPECT_EQ(commands.front(), "window DOWN 270 480");
  const auto history = device->history();
  ASSERT_EQ(history.size(), testkit::SimulatedDevice::KEPT);
  EXPECT_EQ(history.back(), device->current());
  EXPECT_FALSE(device->finger_down());
}

}  // namespace
