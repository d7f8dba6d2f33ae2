#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "rime_rush/rime_rush.h"
#include "warp_finder/teleport.h"

namespace rime_rush {
namespace {

bool usable(const Frame& f) { return f && !f->empty() && f->dims == 2 && f->channels() >= 3 && f->depth() == CV_8U; }

int cut(double ratio, int size) { return static_cast<int>(ratio * size); }

// The frame's first three channels, so four-channel frames read like three.
cv::Mat bgr_of(const cv::Mat& f) {
  if (f.channels() == 3) return f;
  cv::Mat out;
  cv::cvtColor(f, out, cv::COLOR_BGRA2BGR);
  return out;
}

struct Measure {
  double share, mean_b;
};

Measure measure(const cv::Mat& f, double x0, double y0, double x1, double y1, double empty_mean,
                const std::function<bool(int, int, int)>& rule) {
  const cv::Rect box = sortie_rush::ratio_box(f, x0, y0, x1, y1);
  if (box.empty()) return {0.0, empty_mean};
  const double share = sortie_rush::pixel_share(f, box, rule);
  return {share, cv::sum(f(box))[0] / static_cast<double>(box.area())};
}

}  // namespace

OccupationMatcher::OccupationMatcher(std::string path)
    : FastButtonMatcher(std::move(path), REFERENCE_SIZE, {0.0, false, std::string("orange"), MAX_SIDE}) {}

bool is_frost_confirm_dialog(const Frame& frame) { return frame && warp_finder::is_confirm_dialog_present(*frame); }

bool is_frost_march_page(const Frame& frame, bool allow_dim) {
  if (!usable(frame)) return false;
  const cv::Mat f = bgr_of(*frame);
  if (f.rows < 120 || f.cols < 60) return false;
  const int mb = allow_dim ? 85 : 150, mg = allow_dim ? 55 : 95, md = allow_dim ? 35 : 60;
  auto button = [&](int B, int G, int R) { return B > mb && G > mg && B - R > md; };
  const Measure bl = measure(f, 0.33, 0.925, 0.44, 0.968, 0.0, button);
  const Measure br = measure(f, 0.56, 0.925, 0.67, 0.968, 0.0, button);
  if (bl.share <= 0.78 || br.share <= 0.78) return false;
  const int p_diff = allow_dim ? 15 : 35;
  auto panel = [&](int B, int, int R) { return B - R > p_diff && B <= 195; };
  const Measure sl = measure(f, 0.04, 0.925, 0.24, 0.968, 255.0, panel);
  const Measure sr = measure(f, 0.76, 0.925, 0.96, 0.968, 255.0, panel);
  if (sl.share <= 0.7 || sr.share <= 0.7) return false;
  const double min_contrast = allow_dim ? 25.0 : 50.0;
  if (std::min(bl.mean_b, br.mean_b) - std::max(sl.mean_b, sr.mean_b) < min_contrast) return false;
  const cv::Rect hdr = sortie_rush::ratio_box(f, 0.15, 0.015, 0.75, 0.05);
  if (hdr.empty()) return false;
  const int h_diff = allow_dim ? 15 : 35;
  return sortie_rush::pixel_share(f, hdr, [&](int B, int, int R) { return B - R > h_diff && R < 65; }) > 0.65;
}

std::optional<common::FracPoint> detect_march_button(const Frame& frame, bool allow_dim) {
  if (is_frost_march_page(frame, allow_dim)) return MARCH_POS;
  Frame three = frame;
  if (usable(frame) && frame->channels() != 3) three = bgr_of(*frame);
  if (sortie_rush::is_march_page(three, allow_dim)) return sortie_rush::MARCH_BTN_POS;
  return std::nullopt;
}

common::FracPoint frost_queue_pos(double row) {
  const double t = std::isfinite(row) ? std::trunc(row) : 1.0;
  const int idx = static_cast<int>(std::max(1.0, std::min(6.0, t))) - 1;
  return {QUEUE_X, QUEUE_Y0 + idx * QUEUE_DY};
}

bool has_frost_queue_row(const Frame& frame, double row) {
  if (!usable(frame)) return false;
  const cv::Mat f = bgr_of(*frame);
  const int h = f.rows, w = f.cols;
  if (h < 120 || w < 60) return false;
  const double fy = frost_queue_pos(row).y;
  const int by1 = std::max(0, cut(fy - 0.016, h)), by2 = std::min(h, cut(fy + 0.016, h));
  const int bx1 = cut(w * 0.285, 1), bx2 = cut(w * 0.345, 1);
  const int cy1 = std::max(0, cut(fy - 0.015, h)), cy2 = std::min(h, cut(fy + 0.015, h));
  const int cx1 = cut(w * 0.04, 1), cx2 = cut(w * 0.27, 1);
  if (by2 <= by1 || bx2 <= bx1 || cy2 <= cy1 || cx2 <= cx1) return false;
  cv::Mat bh, ch;
  cv::cvtColor(f(cv::Rect(bx1, by1, bx2 - bx1, by2 - by1)), bh, cv::COLOR_BGR2HSV);
  cv::cvtColor(f(cv::Rect(cx1, cy1, cx2 - cx1, cy2 - cy1)), ch, cv::COLOR_BGR2HSV);
  const double btn = sortie_rush::pixel_share(bh, cv::Rect(0, 0, bh.cols, bh.rows), [](int H, int S, int V) {
    return H >= 90 && H <= 125 && S >= 95 && V >= 140;
  });
  const double dark =
      sortie_rush::pixel_share(ch, cv::Rect(0, 0, ch.cols, ch.rows), [](int, int, int V) { return V <= 115; });
  return btn >= 0.25 && dark >= 0.2;
}

}  // namespace rime_rush
