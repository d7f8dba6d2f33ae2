// The development program's simulated desktop at its largest: every window
// apart on the desktop, its own characters and pixels, and its channel
// reaching its own device.
#include "sim_world.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "emu_link/emu_channel.h"
#include "os_bridge/window_rects.h"
#include "testing/temp_dir.h"

namespace {

bool overlap(const common::Rect& a, const common::Rect& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.top + b.height && b.top < a.top + a.height;
}

TEST(SimWorld, EightWindowsStandApartEachWithItsOwnDeviceAndCharacters) {
  testkit::TempDir tmp;
  devsim::SimWorld world(tmp.path(), devsim::SimWorld::MAX_WINDOWS, 2);
  ASSERT_EQ(devsim::SimWorld::MAX_WINDOWS, 8);
  auto& windows = world.windows();
  ASSERT_EQ(windows.size(), 8u);
  std::set<common::Hwnd> hwnds;
  std::set<std::string> titles, names;
  std::vector<common::Rect> rects;
  for (const auto& w : windows) {
    hwnds.insert(w.hwnd);
    titles.insert(w.title);
    for (const auto& r : w.roles->roles()) names.insert(r.name);
    const auto rect = os_bridge::client_rect(w.hwnd);
    ASSERT_TRUE(rect) << w.title;
    EXPECT_EQ(rect->width, 540);
    EXPECT_EQ(rect->height, 960);
    for (const auto& other : rects) EXPECT_FALSE(overlap(*rect, other)) << w.title;
    rects.push_back(*rect);
  }
  EXPECT_EQ(hwnds.size(), 8u);
  EXPECT_EQ(titles.size(), 8u);
  EXPECT_EQ(names.size(), 16u);

  // One screen is never the same picture in two windows: a read of one
  // window's frame cannot answer another's.
  for (std::size_t i = 1; i < windows.size(); ++i) {
    const common::Frame a = windows[i - 1].device->frame_of("home");
    const common::Frame b = windows[i].device->frame_of("home");
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(cv::norm(a, b, cv::NORM_INF), 0.0) << windows[i].title;
  }

  // The last window's channel captures its own device, not another's.
  auto& last = windows.back();
  last.device->start("home");
  const int first_caps = windows.front().device->screencaps();
  const int last_caps = last.device->screencaps();
  emu_link::EmuLink link(last.hwnd, [](const std::string&) {});
  ASSERT_TRUE(link.grab_raw());
  EXPECT_GT(last.device->screencaps(), last_caps);
  EXPECT_EQ(windows.front().device->screencaps(), first_caps);
  link.close();
}

TEST(SimWorld, RefusesMoreWindowsThanItHolds) {
  testkit::TempDir tmp;
  EXPECT_THROW(devsim::SimWorld(tmp.path(), devsim::SimWorld::MAX_WINDOWS + 1), std::invalid_argument);
  EXPECT_THROW(devsim::SimWorld(tmp.path(), 0), std::invalid_argument);
}

}  // namespace
