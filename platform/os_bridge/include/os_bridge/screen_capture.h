#pragma once
// The platform's screen capture: a fast capture object that one thread opens,
// uses for every frame and closes, and a slower one-shot grab of a box. What
// is drawn at the place is returned, whichever window that is. Both throw
// when they cannot capture.

#include <memory>

#include "common/frame.h"
#include "common/geometry.h"

namespace os_bridge {

class ScreenCaptureObject {
 public:
  virtual ~ScreenCaptureObject() = default;
  // 4-channel BGRA pixels of the region (left, top, width, height).
  virtual cv::Mat grab(const common::Rect& region) = 0;
  virtual void close() = 0;
};

// Whether this platform captures its screen at all.
bool screen_capture_available();
std::unique_ptr<ScreenCaptureObject> open_screen_capture();
// RGB pixels of the box between two corners (right and bottom exclusive).
cv::Mat grab_screen_box(int left, int top, int right, int bottom);

}  // namespace os_bridge
