#include "titan_runner/sim_screen.h"

#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "os_bridge/window_rects.h"

namespace titan_runner {

namespace {

// A window's frame and title bar where no picture is given.
const cv::Scalar WINDOW_FRAME(48, 48, 48);

// Draws `picture` scaled to `where` (screen coordinates) into `canvas`, which
// shows the screen from `origin`.
void paint(cv::Mat& canvas, cv::Point origin, const common::Rect& where, const cv::Mat& picture) {
  if (where.width <= 0 || where.height <= 0) return;
  cv::Rect target(where.left - origin.x, where.top - origin.y, where.width, where.height);
  cv::Rect visible = target & cv::Rect(0, 0, canvas.cols, canvas.rows);
  if (visible.empty()) return;
  cv::Mat scaled;
  if (picture.empty())
    scaled = cv::Mat(target.size(), CV_8UC3, WINDOW_FRAME);
  else if (picture.size() == target.size())
    scaled = picture;
  else
    cv::resize(picture, scaled, target.size(), 0, 0, cv::INTER_AREA);
  scaled(visible - target.tl()).copyTo(canvas(visible));
}

}  // namespace

class SimScreen::Grabber : public ScreenGrabber {
 public:
  explicit Grabber(std::shared_ptr<SimScreen> screen) : screen_(std::move(screen)) {}
  cv::Mat grab(const common::Rect& region) override {
    {
      std::lock_guard<std::mutex> lock(screen_->mutex_);
      if (closed_) throw std::runtime_error("capture object is closed");
      if (screen_->fast_fails_) throw std::runtime_error("fast capture failed");
    }
    cv::Mat bgra;
    cv::cvtColor(screen_->compose(region), bgra, cv::COLOR_BGR2BGRA);
    std::lock_guard<std::mutex> lock(screen_->mutex_);
    ++screen_->fast_grabs_;
    return bgra;
  }
  void close() override {
    std::lock_guard<std::mutex> lock(screen_->mutex_);
    closed_ = true;
    ++screen_->closes_;
    if (screen_->close_fails_) throw std::runtime_error("close failed");
  }

 private:
  std::shared_ptr<SimScreen> screen_;
  bool closed_ = false;
};

SimScreen::SimScreen(os_bridge::SimDesktop& desktop) : desktop_(desktop) {}

void SimScreen::set_window_picture(common::Hwnd hwnd, common::Frame picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_pictures_[hwnd] = picture.clone();
}

void SimScreen::set_screen_picture(common::Rect where, common::Frame picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_pictures_.emplace_back(where, picture.clone());
}

common::Frame SimScreen::compose(const common::Rect& region) const {
  if (region.width <= 0 || region.height <= 0) throw std::invalid_argument("empty capture region");
  common::Frame canvas(region.height, region.width, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::Point origin(region.left, region.top);
  std::map<common::Hwnd, common::Frame> pictures;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [where, picture] : screen_pictures_) paint(canvas, origin, where, picture);
    pictures = window_pictures_;
  }
  os_bridge::User32* u = desktop_.binding().user32;
  std::vector<common::Hwnd> z = desktop_.z_order();
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    common::Hwnd h = *it;
    if (desktop_.iconic(h) || !u->IsWindowVisible(h)) continue;
    if (auto outer = desktop_.outer_rect(h)) paint(canvas, origin, *outer, cv::Mat());
    auto picture = pictures.find(h);
    if (picture == pictures.end()) continue;
    if (auto area = os_bridge::game_rect(h)) paint(canvas, origin, *area, picture->second);
  }
  return canvas;
}

void SimScreen::set_fast_available(bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  fast_available_ = available;
}

void SimScreen::set_fast_fails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  fast_fails_ = fails;
}

void SimScreen::set_close_fails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  close_fails_ = fails;
}

void SimScreen::set_fallback_fails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_fails_ = fails;
}

int SimScreen::fast_opens() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fast_opens_;
}

int SimScreen::fast_grabs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fast_grabs_;
}

int SimScreen::fallback_grabs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fallback_grabs_;
}

int SimScreen::closes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closes_;
}

std::unique_ptr<ScreenGrabber> SimScreen::open_fast() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fast_available_) throw std::runtime_error("fast capture service unavailable");
  ++fast_opens_;
  return std::make_unique<Grabber>(shared_from_this());
}

cv::Mat SimScreen::grab_box(int left, int top, int right, int bottom) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fallback_fails_) throw std::runtime_error("desktop grab failed");
  }
  cv::Mat rgb;
  cv::cvtColor(compose({left, top, right - left, bottom - top}), rgb, cv::COLOR_BGR2RGB);
  std::lock_guard<std::mutex> lock(mutex_);
  ++fallback_grabs_;
  return rgb;
}

}  // namespace titan_runner
