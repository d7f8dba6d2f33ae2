// The GDI screen capture: regions come back with their size, the object is
// reused across sizes and after close, and sizes it cannot capture are refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "os_bridge/detail/screen_pixels.h"

namespace {

TEST(WinScreenCapture, CapturesARegionAndRefusesEmptyOnes) {
  ASSERT_TRUE(os_bridge::detail::pixel_capture_available());
  auto c = os_bridge::detail::open_pixel_capture();
  EXPECT_THROW(c->grab({0, 0, 0, 10}), std::invalid_argument);
  EXPECT_THROW(c->grab({0, 0, 10, -1}), std::invalid_argument);
  os_bridge::detail::BgraPixels p;
  try {
    p = c->grab({0, 0, 16, 8});
  } catch (const std::runtime_error& e) {
    // No screen (Wine's null driver): what this checks cannot happen, which fails.
    FAIL() << "this system has no screen to capture: " << e.what();
  }
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 8);
  EXPECT_EQ(p.bytes.size(), 16u * 8u * 4u);
  // The same object serves a second size, and again after close.
  p = c->grab({4, 4, 5, 3});
  EXPECT_EQ(p.bytes.size(), 5u * 3u * 4u);
  c->close();
  p = c->grab({0, 0, 2, 2});
  EXPECT_EQ(p.bytes.size(), 16u);
  c->close();
}

}  // namespace
