#include "tools/screen_service.h"

#include <memory>

#include "os_bridge/screen_capture.h"
#include "titan_runner/desktop_capture.h"

namespace frontdesk::tools {

namespace {

class PlatformGrabber : public titan_runner::ScreenGrabber {
 public:
  explicit PlatformGrabber(std::unique_ptr<os_bridge::ScreenCaptureObject> o) : o_(std::move(o)) {}
  cv::Mat grab(const common::Rect& region) override { return o_->grab(region); }
  void close() override { o_->close(); }

 private:
  std::unique_ptr<os_bridge::ScreenCaptureObject> o_;
};

class PlatformCapture : public titan_runner::DesktopCapture {
 public:
  std::unique_ptr<titan_runner::ScreenGrabber> open_fast() override {
    return std::make_unique<PlatformGrabber>(os_bridge::open_screen_capture());
  }
  cv::Mat grab_box(int left, int top, int right, int bottom) override {
    return os_bridge::grab_screen_box(left, top, right, bottom);
  }
};

}  // namespace

bool install_platform_capture() {
  if (!os_bridge::screen_capture_available()) return false;
  // A service installed before the start (the simulated desktop's) stays.
  return titan_runner::set_desktop_capture_if_none(std::make_shared<PlatformCapture>());
}

}  // namespace frontdesk::tools
