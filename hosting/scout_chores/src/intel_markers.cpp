// Intel markers by their saturated colour, with their done marks; the run
// state's keys and nearness tests.

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "autopilot/attack_signs.h"
#include "common/text.h"
#include "scout_chores/intel_mixin.h"

namespace scout_chores {
namespace {

struct Band {
  cv::Scalar low;
  cv::Scalar high;
};
const Band BANDS[] = {
    {{0, 90, 50}, {30, 255, 255}},    {{31, 90, 50}, {85, 255, 255}}, {{86, 90, 50}, {130, 255, 255}},
    {{131, 90, 50}, {179, 255, 255}}, {{0, 0, 35}, {179, 85, 135}},
};

constexpr double WIN_X1 = 0.05, WIN_X2 = 0.94, WIN_Y1 = 0.16, WIN_Y2 = 0.73;

int odd(int v) { return v | 1; }

struct MarkerFinder {
  const common::Frame& frame;
  cv::Mat hsv;
  std::shared_ptr<matcher::NormalizedTemplateMatcher> done_matcher;
  IntelMarkers found;
  int w;
  int h;

  bool duplicate(double cx, double cy) const {
    return std::any_of(found.begin(), found.end(),
                       [&](const IntelMarker& m) { return std::abs(cx - m.x) < 0.025 && std::abs(cy - m.y) < 0.018; });
  }
  bool done_in(double x1, double y1, double x2, double y2) const {
    return done_matcher->match_in_region(frame, x1, y1, x2, y2, 0.85).ok;
  }
  bool done_beside(double cx, double cy, double r) const {
    return done_in(cx, std::max(0.0, cy - 1.8 * r), std::min(static_cast<double>(w), cx + 1.8 * r), cy);
  }

  void circles() {
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1);
    std::vector<cv::Vec3f> found_circles;
    cv::HoughCircles(grey, found_circles, cv::HOUGH_GRADIENT, 1, std::max(8, static_cast<int>(0.038 * w)), 90, 22,
                     std::max(6, static_cast<int>(0.034 * w)), std::max(8, static_cast<int>(0.06 * w)));
    for (const auto& c : found_circles) {
      const double cx = c[0], cy = c[1], r = c[2];
      if (!(WIN_X1 < cx / w && cx / w < WIN_X2 && WIN_Y1 < cy / h && cy / h < WIN_Y2)) continue;
      const int y1 = std::max(0, static_cast<int>(std::floor(cy - r)));
      const int y2 = std::min(h, static_cast<int>(std::floor(cy + r)));
      const int x1 = std::max(0, static_cast<int>(std::floor(cx - r)));
      const int x2 = std::min(w, static_cast<int>(std::floor(cx + r)));
      if (y2 <= y1 || x2 <= x1) continue;
      cv::Mat sat;
      cv::extractChannel(hsv(cv::Range(y1, y2), cv::Range(x1, x2)), sat, 1);
      const double share = static_cast<double>(cv::countNonZero(sat > 90)) / static_cast<double>(sat.total());
      if (share < 0.3) continue;
      found.push_back({cx / w, cy / h, done_beside(cx, cy, r)});
    }
  }

  void band(const Band& b) {
    cv::Mat mask;
    cv::inRange(hsv, b.low, b.high, mask);
    if (b.low[1] > 0) {
      const int k = std::max(3, odd(static_cast<int>(0.015 * w)));
      cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::Mat::ones(k, k, CV_8U));
      std::vector<std::vector<cv::Point>> outlines;
      cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
      cv::drawContours(mask, outlines, -1, cv::Scalar(255), cv::FILLED);
    }
    mask.rowRange(0, static_cast<int>(0.16 * h)).setTo(0);
    mask.rowRange(static_cast<int>(0.73 * h), h).setTo(0);
    mask.colRange(0, static_cast<int>(0.05 * w)).setTo(0);
    mask.colRange(static_cast<int>(0.94 * w), w).setTo(0);
    peaks(mask);
    outlines(mask);
  }

  void peaks(const cv::Mat& mask) {
    cv::Mat distance;
    cv::distanceTransform(mask, distance, cv::DIST_L2, 5);
    const int k2 = std::max(3, odd(static_cast<int>(0.035 * w)));
    cv::Mat dilated;
    cv::dilate(distance, dilated, cv::Mat::ones(k2, k2, CV_8U));
    const double floor = 0.018 * w;
    cv::Mat peak = (distance >= dilated) & (distance > floor);
    peak = peak / 255;
    cv::Mat labels, stats, centers;
    const int n = cv::connectedComponentsWithStats(peak, labels, stats, centers, 8);
    for (int i = 1; i < n; ++i) {
      const double cx = centers.at<double>(i, 0), cy = centers.at<double>(i, 1);
      const int row = std::clamp(static_cast<int>(std::nearbyint(cy)), 0, h - 1);
      const int col = std::clamp(static_cast<int>(std::nearbyint(cx)), 0, w - 1);
      const double r = distance.at<float>(row, col);
      if (!(0.018 * w < r && r < 0.075 * w)) continue;
      if (duplicate(cx / w, cy / h)) continue;
      found.push_back({cx / w, cy / h, done_beside(cx, cy, r)});
    }
  }

  void outlines(const cv::Mat& mask) {
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(mask.clone(), outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    for (const auto& o : outlines) {
      const cv::Rect b = cv::boundingRect(o);
      const double bw = b.width, bh = b.height;
      if (!(0.035 < bw / w && bw / w < 0.16 && 0.022 < bh / h && bh / h < 0.1)) continue;
      if (cv::contourArea(o) < 0.00045 * w * h) continue;
      const double cx = (b.x + bw / 2) / w, cy = (b.y + 0.4 * bh) / h;
      if (duplicate(cx, cy)) continue;
      const bool done = done_in(b.x + 0.4 * bw, std::max(0.0, b.y - 0.03 * h),
                                std::min(static_cast<double>(w), b.x + bw + 0.04 * w), b.y + 0.55 * bh);
      found.push_back({cx, cy, done});
    }
  }

  IntelMarkers survivors() const {
    const int R = std::max(4, static_cast<int>(0.038 * w));
    IntelMarkers kept;
    for (const auto& m : found) {
      const int px = static_cast<int>(std::floor(m.x * w)), py = static_cast<int>(std::floor(m.y * h));
      const int y1 = std::max(0, py - R), y2 = std::min(h, py + R);
      const int x1 = std::max(0, px - R), x2 = std::min(w, px + R);
      if (y2 <= y1 || x2 <= x1) continue;
      cv::Mat patch = hsv(cv::Range(y1, y2), cv::Range(x1, x2));
      cv::Mat strong;
      cv::inRange(patch, cv::Scalar(0, 110, 65), cv::Scalar(255, 255, 255), strong);
      if (static_cast<double>(cv::countNonZero(strong)) / static_cast<double>(strong.total()) < 0.4) continue;
      kept.push_back(m);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const IntelMarker& a, const IntelMarker& b) {
      if (a.done != b.done) return a.done;
      if (a.y != b.y) return a.y < b.y;
      return a.x < b.x;
    });
    return kept;
  }
};

}  // namespace

MarkerKey marker_key(double x, double y) {
  return {static_cast<int>(std::nearbyint(x * 25)), static_cast<int>(std::nearbyint(y * 25))};
}

bool near_ghost(double x, double y, double gx, double gy) {
  return std::abs(x - gx) < 0.03 && std::abs(y - gy) < 0.025;
}

bool near_target(double x, double y, double tx, double ty) {
  return std::abs(x - tx) < 0.025 && std::abs(y - ty) < 0.018;
}

GhostTry* matching_ghost_try(std::vector<GhostTry>& tries, double x, double y) {
  for (auto& t : tries)
    if (near_ghost(x, y, t.x, t.y)) return &t;
  return nullptr;
}

std::optional<std::string> intel_kind(const std::string& text) {
  for (const char* kind : {"击败野兽", "营救幸存者", "英雄之旅"})
    if (common::contains(text, kind)) return std::string(kind);
  return std::nullopt;
}

IntelMarkers HostingIntelMixin::_intel_markers(const std::optional<common::Frame>& frame) {
  if (!frame) return {};
  MarkerFinder f{*frame, {},          autopilot::_norm_matcher(INTEL_DONE_PICTURE, 490, 0.76, 1.32, 9),
                 {},     frame->cols, frame->rows};
  cv::cvtColor(*frame, f.hsv, cv::COLOR_BGR2HSV);
  f.circles();
  for (const Band& b : BANDS) f.band(b);
  return f.survivors();
}

}  // namespace scout_chores
