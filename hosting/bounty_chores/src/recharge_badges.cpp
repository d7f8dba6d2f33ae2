// The recharge centre's tab bar: red claim dots on visible tabs, and the red
// exclamation circles at its ends that jump to hidden tabs with claims.
#include <algorithm>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "bounty_chores/bounty_mixin.h"

namespace bounty_chores {
namespace {

int rows_at(int h, double ratio) { return static_cast<int>(h * ratio); }

// 0/1 mask of saturated red (hue wraps around 0) over a band of rows.
cv::Mat red_mask(const common::Frame& band, int min_sv) {
  cv::Mat hsv;
  cv::cvtColor(band, hsv, cv::COLOR_BGR2HSV);
  cv::Mat low, high;
  cv::inRange(hsv, cv::Scalar(0, min_sv + 1, min_sv + 1), cv::Scalar(8, 255, 255), low);
  cv::inRange(hsv, cv::Scalar(170, min_sv + 1, min_sv + 1), cv::Scalar(180, 255, 255), high);
  cv::Mat mask = low | high;
  mask /= 255;
  return mask;
}

// The selected tab has a light body left of its dot.
bool light_tab(const common::Frame& frame, double fx) {
  const int w = frame.cols;
  const int h = frame.rows;
  const int x0 = std::max(0, static_cast<int>(w * (fx - 0.24)));
  const int x1 = std::min(w, std::max(x0 + 2, static_cast<int>(w * (fx - 0.03))));
  const int y0 = rows_at(h, 0.078);
  const int y1 = rows_at(h, 0.098);
  if (x1 <= x0 || y1 <= y0) return false;
  cv::Mat hsv;
  cv::cvtColor(frame(cv::Range(y0, y1), cv::Range(x0, x1)), hsv, cv::COLOR_BGR2HSV);
  cv::Mat white;
  cv::inRange(hsv, cv::Scalar(0, 0, 221), cv::Scalar(180, 34, 255), white);
  return cv::countNonZero(white) >= 0.3 * white.total();
}

}  // namespace

ShopBadges BountyChoresMixin::_shop_tab_badges(const common::Frame& frame) {
  ShopBadges out;
  if (frame.empty()) return out;
  const int h = frame.rows;
  const int w = frame.cols;
  if (w < 100 || h < 100) return out;

  cv::Mat labels, stats, centroids;
  const int y1 = rows_at(h, 0.075);
  int n = cv::connectedComponentsWithStats(red_mask(frame(cv::Range(y1, rows_at(h, 0.098)), cv::Range::all()), 150),
                                           labels, stats, centroids);
  for (int i = 1; i < n; ++i) {
    const int bw = stats.at<int>(i, cv::CC_STAT_WIDTH);
    const int bh = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const double fx = centroids.at<double>(i, 0) / w;
    const double fy = (y1 + centroids.at<double>(i, 1)) / h;
    if (!(0.09 < fx && fx < 0.94)) continue;
    const double rw = static_cast<double>(bw) / w;
    const double rh = static_cast<double>(bh) / h;
    if (rw < 0.012 || rw > 0.036 || rh < 0.007 || rh > 0.022) continue;
    const double aspect = static_cast<double>(bw) / std::max(1, bh);
    const double fill = static_cast<double>(area) / std::max(1, bw * bh);
    if (aspect < 0.65 || aspect > 1.45 || fill < 0.55) continue;
    out.dots.push_back({fx, fy, std::max(0.08, std::min(0.92, fx - 0.11)), light_tab(frame, fx)});
  }
  std::stable_sort(out.dots.begin(), out.dots.end(),
                   [](const ShopDot& a, const ShopDot& b) { return a.dot_x < b.dot_x; });

  const int e0 = rows_at(h, 0.075);
  n = cv::connectedComponentsWithStats(red_mask(frame(cv::Range(e0, rows_at(h, 0.135)), cv::Range::all()), 140), labels,
                                       stats, centroids);
  struct Candidate {
    int area;
    ShopEdge edge;
  };
  std::optional<Candidate> left, right;
  for (int i = 1; i < n; ++i) {
    const double fx = centroids.at<double>(i, 0) / w;
    const double fy = (e0 + centroids.at<double>(i, 1)) / h;
    if (!(fx < 0.11 || fx > 0.89)) continue;
    const double rw = static_cast<double>(stats.at<int>(i, cv::CC_STAT_WIDTH)) / w;
    const double rh = static_cast<double>(stats.at<int>(i, cv::CC_STAT_HEIGHT)) / h;
    if (rw < 0.032 || rw > 0.085 || rh < 0.018 || rh > 0.05) continue;
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const char side = fx < 0.5 ? 'L' : 'R';
    auto& slot = side == 'L' ? left : right;
    // On equal counts the earlier label stays.
    if (!slot || area > slot->area) slot = Candidate{area, {side, fx, fy}};
  }
  if (right) out.edges.push_back(right->edge);
  if (left) out.edges.push_back(left->edge);
  return out;
}

}  // namespace bounty_chores
