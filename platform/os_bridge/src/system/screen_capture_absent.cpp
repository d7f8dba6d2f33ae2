// No screen capture of its own on this platform: the simulated desktop's
// capture serves the tests and the development program.
#include <stdexcept>

#include "os_bridge/detail/screen_pixels.h"

namespace os_bridge::detail {

bool pixel_capture_available() { return false; }

std::unique_ptr<PixelCapture> open_pixel_capture() { throw std::runtime_error("本系统无法截取屏幕"); }

}  // namespace os_bridge::detail
