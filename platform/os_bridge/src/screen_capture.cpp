#include "os_bridge/screen_capture.h"

#include <opencv2/imgproc.hpp>

#include "os_bridge/detail/screen_pixels.h"

namespace os_bridge {

namespace {

cv::Mat to_mat(const detail::BgraPixels& p) {
  if (p.width <= 0 || p.height <= 0 ||
      p.bytes.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4)
    throw std::runtime_error("screen capture gave no picture");
  return cv::Mat(p.height, p.width, CV_8UC4, const_cast<std::uint8_t*>(p.bytes.data())).clone();
}

class PixelObject : public ScreenCaptureObject {
 public:
  explicit PixelObject(std::unique_ptr<detail::PixelCapture> c) : c_(std::move(c)) {}
  cv::Mat grab(const common::Rect& region) override { return to_mat(c_->grab(region)); }
  void close() override { c_->close(); }

 private:
  std::unique_ptr<detail::PixelCapture> c_;
};

}  // namespace

bool screen_capture_available() { return detail::pixel_capture_available(); }

std::unique_ptr<ScreenCaptureObject> open_screen_capture() {
  return std::make_unique<PixelObject>(detail::open_pixel_capture());
}

cv::Mat grab_screen_box(int left, int top, int right, int bottom) {
  std::unique_ptr<detail::PixelCapture> c = detail::open_pixel_capture();
  cv::Mat bgra = to_mat(c->grab({left, top, right - left, bottom - top}));
  c->close();
  cv::Mat rgb;
  cv::cvtColor(bgra, rgb, cv::COLOR_BGRA2RGB);
  return rgb;
}

}  // namespace os_bridge
