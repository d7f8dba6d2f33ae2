#include "sortie_rush/pages.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

namespace sortie_rush {
namespace {

bool usable(const Frame& f) { return f && !f->empty() && f->dims == 2 && f->type() == CV_8UC3; }

int cut(double ratio, int size) { return static_cast<int>(ratio * size); }

}  // namespace

cv::Rect ratio_box(const cv::Mat& f, double x1, double y1, double x2, double y2) {
  const int h = f.rows, w = f.cols;
  const int c0 = std::max(0, cut(x1, w)), c1 = std::min(w, cut(x2, w));
  const int r0 = std::max(0, cut(y1, h)), r1 = std::min(h, cut(y2, h));
  if (c1 <= c0 || r1 <= r0) return {};
  return {c0, r0, c1 - c0, r1 - r0};
}

FortressMarchMatcher::FortressMarchMatcher(std::string path)
    : FastButtonMatcher(std::move(path), FORTRESS_REFERENCE_SIZE, {0.0, false, std::string("orange"), MAX_SIDE}) {}

bool _match_march_bottom_bar(const Frame& frame, int min_b, int min_g, int min_diff, int min_r, int max_strip_r,
                             double min_navy) {
  if (!usable(frame)) return false;
  const cv::Mat& f = *frame;
  if (f.rows < 120 || f.cols < 60) return false;
  auto blue = [&](const common::FracRegion& b) {
    return pixel_share(f, ratio_box(f, b.x1, b.y1, b.x2, b.y2),
                       [&](int B, int G, int R) { return B > min_b && G > min_g && R >= min_r && B - R > min_diff; });
  };
  if (!(blue(MARCH_BTN_RIGHT_BOX) > 0.8)) return false;
  if (!(blue(MARCH_BTN_LEFT_BOX) > 0.8)) return false;
  const auto& s = MARCH_NAV_STRIP_BOX;
  const cv::Rect strip = ratio_box(f, s.x1, s.y1, s.x2, s.y2);
  if (strip.empty()) return false;
  const double navy = pixel_share(f, strip, [&](int B, int, int R) { return B > R + 15 && R < max_strip_r; });
  return navy > min_navy;
}

double blue_ratio(const cv::Mat& frame, double x0, double y0, double x1, double y1) {
  if (frame.empty() || frame.type() != CV_8UC3) return 0.0;
  return pixel_share(frame, ratio_box(frame, x0, y0, x1, y1),
                     [](int B, int G, int R) { return B > 200 && B - R > 90 && G > 130; });
}

bool is_bear_march_page(const Frame& frame) {
  if (!frame) return false;
  const auto share = [&](const common::FracRegion& b) { return blue_ratio(*frame, b.x1, b.y1, b.x2, b.y2); };
  return share(MARCH_BTN_RIGHT_BOX) > 0.8 && share(MARCH_BTN_LEFT_BOX) > 0.8;
}

bool is_march_page(const Frame& frame, bool allow_dim) {
  if (is_bear_march_page(frame)) return true;
  if (!allow_dim) return false;
  return _match_march_bottom_bar(frame, 75, 50, 35, 12, 45, 0.55);
}

bool is_castle_march_btn_present(const Frame& frame) {
  if (is_bear_march_page(frame)) return true;
  return _match_march_bottom_bar(frame, 140, 90, 55, 0, 55, 0.5);
}

double _roi_mean_diff(const Frame& frame, const Frame& baseline, double y0, double y1, double x0, double x1) {
  if (!frame || !baseline || frame->empty() || baseline->empty()) return 0.0;
  if (frame->rows != baseline->rows || frame->cols != baseline->cols || frame->type() != baseline->type()) return 0.0;
  const int h = frame->rows, w = frame->cols;
  const int r0 = cut(y0, h), r1 = cut(y1, h), c0 = cut(x0, w), c1 = cut(x1, w);
  if (r1 <= r0 || c1 <= c0 || r0 < 0 || c0 < 0) return 0.0;
  // A band reaching past the frame's edge is cut at the edge.
  const cv::Rect box = cv::Rect(c0, r0, c1 - c0, r1 - r0) & cv::Rect(0, 0, w, h);
  if (box.empty()) return 0.0;
  cv::Mat d;
  cv::absdiff((*frame)(box), (*baseline)(box), d);
  // Whole-number channel sums, so a uniform change reads exactly.
  const cv::Scalar s = cv::sum(d);
  double total = 0.0;
  for (int c = 0; c < d.channels(); ++c) total += s[c];
  return total / (static_cast<double>(box.area()) * d.channels());
}

double march_header_diff(const Frame& frame, const Frame& baseline) {
  const auto& b = MARCH_HEADER_BOX;
  return _roi_mean_diff(frame, baseline, b.y1, b.y2, b.x1, b.x2);
}

double march_strip_diff(const Frame& frame, const Frame& baseline) {
  const auto& b = TROOP_RATIO_BOX;
  return _roi_mean_diff(frame, baseline, b.y1, b.y2, b.x1, b.x2);
}

MarchState check_castle_march_state(const Frame& frame, const Frame& baseline, double diff_thresh) {
  const double hdr = march_header_diff(frame, baseline);
  const double strip = march_strip_diff(frame, baseline);
  const double max_diff = std::max(hdr, strip);
  if (!is_castle_march_btn_present(frame)) return {false, max_diff, "march_btn_gone"};
  if (baseline) {
    if (hdr >= diff_thresh) return {false, hdr, fmt::format("header_changed({:.1f})", hdr)};
    if (strip >= std::max(diff_thresh, CASTLE_STRIP_THRESH))
      return {false, strip, fmt::format("strip_changed({:.1f})", strip)};
  }
  return {true, max_diff, "ok"};
}

bool is_castle_march_active(const Frame& frame, const Frame& baseline, double diff_thresh) {
  return check_castle_march_state(frame, baseline, diff_thresh).active;
}

bool is_subpage_header(const Frame& frame) {
  if (!usable(frame)) return false;
  const cv::Mat& f = *frame;
  const cv::Rect box = ratio_box(f, 0.15, 0.015, 0.85, 0.05);
  if (box.empty()) return false;
  const double share =
      pixel_share(f, box, [](int B, int, int R) { return B - R > 35 && B >= 55 && B <= 150 && R < 55; });
  return share > 0.72;
}

common::FracPoint queue_pos(double row) {
  const double t = std::isfinite(row) ? std::trunc(row) : 1.0;
  const int idx = static_cast<int>(std::max(1.0, std::min(6.0, t))) - 1;
  return {QUEUE_X, QUEUE_Y0 + idx * QUEUE_DY};
}

int detect_queue_row(const Frame& frame) {
  if (!usable(frame)) return 1;
  const cv::Mat& f = *frame;
  const int h = f.rows, w = f.cols;
  if (h < 120 || w < 60) return 1;
  const int bx1 = cut(0.28, w), bx2 = cut(0.34, w), cx1 = cut(0.04, w), cx2 = cut(0.27, w);
  if (bx2 <= bx1 || cx2 <= cx1) return 1;
  int last_row = 0;
  for (int row = 1; row <= 6; ++row) {
    const double fy = QUEUE_Y0 + (row - 1) * QUEUE_DY;
    const int by1 = std::max(0, cut(fy - 0.014, h)), by2 = std::min(h, cut(fy + 0.014, h));
    const int cy1 = std::max(0, cut(fy - 0.015, h)), cy2 = std::min(h, cut(fy + 0.015, h));
    if (by2 <= by1 || cy2 <= cy1) break;
    cv::Mat bh, ch;
    cv::cvtColor(f(cv::Rect(bx1, by1, bx2 - bx1, by2 - by1)), bh, cv::COLOR_BGR2HSV);
    cv::cvtColor(f(cv::Rect(cx1, cy1, cx2 - cx1, cy2 - cy1)), ch, cv::COLOR_BGR2HSV);
    const double btn_sat =
        pixel_share(bh, cv::Rect(0, 0, bh.cols, bh.rows), [](int, int s, int v) { return s >= 95 && v >= 140; });
    const double dark = pixel_share(ch, cv::Rect(0, 0, ch.cols, ch.rows), [](int, int, int v) { return v <= 115; });
    if (btn_sat >= 0.35 && dark >= 0.22) {
      last_row = row;
    } else {
      break;
    }
  }
  return last_row ? last_row : 1;
}

}  // namespace sortie_rush
