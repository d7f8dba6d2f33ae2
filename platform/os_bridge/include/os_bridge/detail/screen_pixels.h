#pragma once
// The platform half of the screen capture, in plain bytes (the picture type
// stays above it): one object per capturing thread. Throws when it cannot.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/geometry.h"

namespace os_bridge::detail {

struct BgraPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;  // rows top-down, 4 bytes a pixel
};

class PixelCapture {
 public:
  virtual ~PixelCapture() = default;
  virtual BgraPixels grab(const common::Rect& region) = 0;
  virtual void close() = 0;
};

bool pixel_capture_available();
std::unique_ptr<PixelCapture> open_pixel_capture();

}  // namespace os_bridge::detail
