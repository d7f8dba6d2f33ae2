// Picture tests that need no OCR: same picture, the orange/blue two-button
// dialog and the highlighted sidebar tab.

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "autopilot/recognition.h"

namespace autopilot {

namespace {

const cv::Size THUMB(96, 160);

struct ButtonLook {
  common::FracRegion region;
  cv::Scalar lo;
  cv::Scalar hi;
};

constexpr double MIN_AREA_SHARE = 0.25;
constexpr double MIN_WIDTH_SHARE = 0.1;
constexpr double MIN_HEIGHT_SHARE = 0.02;
constexpr double MAX_ROW_SKEW = 0.025;

const ButtonLook ORANGE_BUTTON{{0.2, 0.56, 0.43, 0.67}, {0, 130, 120}, {25, 255, 255}};
const ButtonLook BLUE_BUTTON{{0.57, 0.56, 0.8, 0.67}, {85, 130, 120}, {125, 255, 255}};

// Pixel box of a ratio region, every bound truncated (not clamped).
cv::Rect trunc_box(const common::FracRegion& r, int w, int h) {
  int left = static_cast<int>(r.x1 * w), top = static_cast<int>(r.y1 * h);
  int right = static_cast<int>(r.x2 * w), bottom = static_cast<int>(r.y2 * h);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Centre of the single qualifying blob of the button's colour, in frame ratios.
std::optional<common::FracPoint> button_centre(const cv::Mat& hsv, const ButtonLook& b) {
  const int w = hsv.cols, h = hsv.rows;
  cv::Rect box = trunc_box(b.region, w, h) & cv::Rect(0, 0, w, h);
  if (box.area() <= 0) return std::nullopt;
  cv::Mat mask;
  cv::inRange(hsv(box), b.lo, b.hi, mask);
  cv::Mat labels, stats, centroids;
  int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  const double min_area = MIN_AREA_SHARE * box.area();
  std::optional<common::FracPoint> found;
  int candidates = 0;
  for (int i = 1; i < n; ++i) {
    if (stats.at<int>(i, cv::CC_STAT_AREA) < min_area) continue;
    if (stats.at<int>(i, cv::CC_STAT_WIDTH) < MIN_WIDTH_SHARE * w) continue;
    if (stats.at<int>(i, cv::CC_STAT_HEIGHT) < MIN_HEIGHT_SHARE * h) continue;
    ++candidates;
    found = common::FracPoint{(box.x + centroids.at<double>(i, 0)) / w, (box.y + centroids.at<double>(i, 1)) / h};
  }
  return candidates == 1 ? found : std::nullopt;
}

std::optional<std::string> tab_of_kind(const std::string& kind) {
  if (kind == "town_queue") return "town";
  if (kind == "wild_queue") return "wild";
  if (kind == "daily_queue") return "daily";
  return std::nullopt;
}

}  // namespace

bool same_screen(const common::Frame& a, const common::Frame& b, double tolerance) {
  if (a.empty() || b.empty()) return false;
  if (a.rows != b.rows || a.cols != b.cols || a.channels() != b.channels() || a.depth() != b.depth()) return false;
  cv::Mat ta, tb, diff;
  cv::resize(a, ta, THUMB, 0, 0, cv::INTER_AREA);
  cv::resize(b, tb, THUMB, 0, 0, cv::INTER_AREA);
  cv::absdiff(ta, tb, diff);
  cv::Scalar sums = cv::sum(diff);
  double total = 0.0;
  for (int c = 0; c < diff.channels(); ++c) total += sums[c];
  double mean = total / (static_cast<double>(THUMB.area()) * diff.channels());
  return mean < tolerance;
}

std::optional<common::FracPoint> dialog_cancel_button(const common::Frame& bgr) {
  if (bgr.empty()) return std::nullopt;
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  std::optional<common::FracPoint> cancel = button_centre(hsv, ORANGE_BUTTON);
  if (!cancel) return std::nullopt;
  std::optional<common::FracPoint> confirm = button_centre(hsv, BLUE_BUTTON);
  if (!confirm) return std::nullopt;
  if (std::abs(cancel->y - confirm->y) > MAX_ROW_SKEW) return std::nullopt;
  return cancel;
}

std::optional<std::string> active_queue_tab(const common::OcrLines& lines, const common::Frame& frame) {
  if (!frame.empty() && frame.dims >= 2 && is_three_tab_sidebar(lines)) {
    const int h = frame.rows, w = frame.cols;
    std::vector<std::pair<double, std::string_view>> scores;
    for (const auto& [key, region] : SIDEBAR_TAB_REGIONS) {
      cv::Rect box = trunc_box(region, w, h) & cv::Rect(0, 0, w, h);
      if (box.area() <= 0) continue;
      cv::Mat hsv;
      cv::cvtColor(frame(box), hsv, cv::COLOR_BGR2HSV);
      scores.emplace_back(cv::mean(hsv)[2], key);
    }
    std::sort(scores.begin(), scores.end(), [](const auto& x, const auto& y) { return x > y; });
    if (scores.size() >= 2 && scores[0].first > 180.0 && scores[0].first - scores[1].first > 25.0)
      return std::string(scores[0].second);
  }
  return tab_of_kind(classify(lines));
}

}  // namespace autopilot
