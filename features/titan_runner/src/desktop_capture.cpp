#include "titan_runner/desktop_capture.h"

#include <mutex>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace titan_runner {

namespace {

class NoDesktopCapture : public DesktopCapture {
 public:
  std::unique_ptr<ScreenGrabber> open_fast() override {
    throw std::runtime_error("no fast desktop capture on this system");
  }
  cv::Mat grab_box(int, int, int, int) override { throw std::runtime_error("no desktop grab on this system"); }
};

std::mutex SERVICE_MUTEX;
std::shared_ptr<DesktopCapture> SERVICE;

std::shared_ptr<DesktopCapture> default_service() {
  static const std::shared_ptr<DesktopCapture> none = std::make_shared<NoDesktopCapture>();
  return none;
}

}  // namespace

common::Frame bgr_of_fast(const cv::Mat& pixels) {
  if (pixels.empty() || pixels.type() != CV_8UC4) throw std::runtime_error("fast capture gave no 4-channel picture");
  common::Frame bgr;
  cv::cvtColor(pixels, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

common::Frame bgr_of_fallback(const cv::Mat& picture) {
  if (picture.empty() || picture.depth() != CV_8U) throw std::runtime_error("desktop grab gave no 8-bit picture");
  common::Frame bgr;
  switch (picture.channels()) {
    case 1:
      cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
      break;
    case 3:
      cv::cvtColor(picture, bgr, cv::COLOR_RGB2BGR);
      break;
    case 4:
      cv::cvtColor(picture, bgr, cv::COLOR_RGBA2BGR);
      break;
    default:
      throw std::runtime_error("desktop grab gave an unknown pixel layout");
  }
  return bgr;
}

std::shared_ptr<DesktopCapture> desktop_capture() {
  std::lock_guard<std::mutex> lock(SERVICE_MUTEX);
  return SERVICE ? SERVICE : default_service();
}

std::shared_ptr<DesktopCapture> set_desktop_capture(std::shared_ptr<DesktopCapture> service) {
  std::lock_guard<std::mutex> lock(SERVICE_MUTEX);
  std::shared_ptr<DesktopCapture> previous = std::move(SERVICE);
  SERVICE = std::move(service);
  return previous;
}

bool set_desktop_capture_if_none(std::shared_ptr<DesktopCapture> service) {
  std::lock_guard<std::mutex> lock(SERVICE_MUTEX);
  if (SERVICE) return false;
  SERVICE = std::move(service);
  return true;
}

}  // namespace titan_runner
