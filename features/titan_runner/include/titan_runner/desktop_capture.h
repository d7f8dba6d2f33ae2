#pragma once
// Screen capture of a desktop rectangle: a fast service whose capture objects
// are opened once and reused, and a slower fallback grab. What is drawn at the
// place is what is returned, whichever window that is.

#include <memory>

#include "common/frame.h"
#include "common/geometry.h"

namespace titan_runner {

// One opened capture object of the fast service; used and closed on the thread
// that opened it.
class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // 4-channel 8-bit pixels of the region (left, top, width, height) whose first
  // three channels are blue, green and red. Throws on failure.
  virtual cv::Mat grab(const common::Rect& region) = 0;
  // Releases the object; may throw.
  virtual void close() = 0;
};

class DesktopCapture {
 public:
  virtual ~DesktopCapture() = default;
  // Opens a capture object of the fast service; throws when it is unavailable.
  virtual std::unique_ptr<ScreenGrabber> open_fast() = 0;
  // The slower grab of the box between two corners (right and bottom
  // exclusive): 8-bit pixels in red, green, blue order with 1 (grey), 3 or 4
  // (alpha last) channels. Throws on failure.
  virtual cv::Mat grab_box(int left, int top, int right, int bottom) = 0;
};

// A fast capture object's pixels as the BGR frame the readers take: the
// fourth channel dropped. Throws on a picture that is not 4-channel 8-bit.
common::Frame bgr_of_fast(const cv::Mat& pixels);
// The fallback grab's picture (red, green, blue order; grey or alpha too) as
// BGR. Throws on a picture that is not 8-bit.
common::Frame bgr_of_fallback(const cv::Mat& picture);

// The service in force: the installed one, else one whose paths both fail
// (this build carries no platform capture of its own).
std::shared_ptr<DesktopCapture> desktop_capture();
// Installs a service (none restores the default); returns the previous one.
std::shared_ptr<DesktopCapture> set_desktop_capture(std::shared_ptr<DesktopCapture> service);
// Installs a service unless one is installed already; true when it was.
bool set_desktop_capture_if_none(std::shared_ptr<DesktopCapture> service);

}  // namespace titan_runner
