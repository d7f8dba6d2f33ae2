#include "scout_chores/intel_lit.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace scout_chores {
namespace {

// Share of the box's pixels inside the HSV range, strictly above 0.35. The box
// reaches from `dy0` above to `dy1` below the point and 0.15 to either side.
bool lit(const common::Frame& frame, common::FracPoint pos, double dy0, double dy1, const cv::Scalar& lo,
         const cv::Scalar& hi) {
  if (!common::is_frame(frame)) return false;
  const int h = frame.rows;
  const int w = frame.cols;
  const int y1 = std::max(0, common::frac_to_px(pos.y - dy0, h));
  const int y2 = std::min(h, common::frac_to_px(pos.y + dy1, h));
  const int x1 = std::max(0, common::frac_to_px(pos.x - 0.15, w));
  const int x2 = std::min(w, common::frac_to_px(pos.x + 0.15, w));
  if (y2 <= y1 || x2 <= x1) return false;
  cv::Mat hsv;
  cv::cvtColor(frame(cv::Range(y1, y2), cv::Range(x1, x2)), hsv, cv::COLOR_BGR2HSV);
  cv::Mat mask;
  cv::inRange(hsv, lo, hi, mask);
  return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(mask.total()) > 0.35;
}

}  // namespace

bool _intel_exec_lit(const common::Frame& frame, common::FracPoint pos) {
  return lit(frame, pos, 0.015, 0.042, cv::Scalar(90, 90, 90), cv::Scalar(130, 255, 255));
}

bool _intel_claim_lit(const common::Frame& frame, common::FracPoint pos) {
  return lit(frame, pos, 0.025, 0.025, cv::Scalar(35, 100, 100), cv::Scalar(90, 255, 255));
}

}  // namespace scout_chores
