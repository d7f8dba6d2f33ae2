#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "warp_finder/teleport.h"

namespace warp_finder {

Settings defaults() {
  Settings s = Settings::object();
  s["confirm_wait"] = DEFAULT_CONFIRM_WAIT;
  s["timeout"] = DEFAULT_TIMEOUT;
  return s;
}

Settings validate(const Settings& config) {
  Settings out = defaults();
  const double cw = to_real(read_or(config, "confirm_wait", DEFAULT_CONFIRM_WAIT), "confirm_wait");
  const double to = to_real(read_or(config, "timeout", DEFAULT_TIMEOUT), "timeout");
  if (!std::isfinite(cw) || cw < 0.0 || cw > 5.0) throw ValueError("确认点前等待须在 0～5 秒内");
  if (!std::isfinite(to) || to < 0.5 || to > 15.0) throw ValueError("识别超时须在 0.5～15 秒内");
  out["confirm_wait"] = cw;
  out["timeout"] = to;
  return out;
}

std::pair<int, int> confirm_point(const common::Rect& r) {
  const int x = static_cast<int>(
      std::min<long long>(r.left + r.width - 1, r.left + common::round_half_even_int(CONFIRM_POS.x * r.width)));
  const int y = static_cast<int>(
      std::min<long long>(r.top + r.height - 1, r.top + common::round_half_even_int(CONFIRM_POS.y * r.height)));
  return {x, y};
}

double confirm_orange_ratio(const cv::Mat& frame) {
  if (frame.empty() || frame.dims != 2 || frame.channels() < 3 || frame.depth() != CV_8U) return 0.0;
  const int h = frame.rows, w = frame.cols;
  if (h < 10 || w < 10) return 0.0;
  const int x1 = std::max(0, static_cast<int>(w * CONFIRM_ROI.x1));
  const int x2 = std::min(w, static_cast<int>(w * CONFIRM_ROI.x2));
  const int y1 = std::max(0, static_cast<int>(h * CONFIRM_ROI.y1));
  const int y2 = std::min(h, static_cast<int>(h * CONFIRM_ROI.y2));
  if (x2 <= x1 || y2 <= y1) return 0.0;
  cv::Mat band = frame(cv::Rect(x1, y1, x2 - x1, y2 - y1)), bgr, hsv, mask;
  if (band.channels() == 4) {
    cv::cvtColor(band, bgr, cv::COLOR_BGRA2BGR);
  } else {
    bgr = band;
  }
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(12, 130, 150), cv::Scalar(32, 255, 255), mask);
  return static_cast<double>(cv::countNonZero(mask)) / (static_cast<double>(band.rows) * band.cols);
}

bool is_confirm_dialog_present(const cv::Mat& frame) { return confirm_orange_ratio(frame) >= CONFIRM_ORANGE_MIN; }

}  // namespace warp_finder
