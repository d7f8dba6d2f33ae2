#include "matcher/red_alert.h"

#include <algorithm>
#include <array>

namespace matcher {
namespace {

constexpr int MIN_SIDE = 20;

bool tinted(const uchar* px) {
  const int b = px[0];
  const int g = px[1];
  const int r = px[2];
  return r >= ALERT_MIN_RED && r - std::max(g, b) >= ALERT_RED_LEAD && g - b <= ALERT_MAX_GREEN_OVER_BLUE;
}

double share(const cv::Mat& f, cv::Rect box) {
  box &= cv::Rect(0, 0, f.cols, f.rows);
  if (box.empty()) return 0.0;
  const int channels = f.channels();
  long long red = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* row = f.ptr<uchar>(y);
    for (int x = box.x; x < box.x + box.width; ++x)
      if (tinted(row + static_cast<ptrdiff_t>(x) * channels)) ++red;
  }
  return static_cast<double>(red) / static_cast<double>(box.area());
}

}  // namespace

bool red_alert(const common::Frame& frame) {
  if (frame.empty() || frame.dims != 2 || frame.depth() != CV_8U) return false;
  if (frame.channels() != 3 && frame.channels() != 4) return false;
  const int h = frame.rows;
  const int w = frame.cols;
  if (h < MIN_SIDE || w < MIN_SIDE) return false;

  const int side = std::max(2, static_cast<int>(ALERT_SIDE_BAND * w));
  const int end = std::max(2, static_cast<int>(ALERT_END_BAND * h));
  const int y1 = static_cast<int>(0.1 * h);
  const int y2 = static_cast<int>(0.9 * h);
  const int x1 = static_cast<int>(0.1 * w);
  const int x2 = static_cast<int>(0.9 * w);
  const std::array<double, 4> bands = {
      share(frame, {0, y1, side, y2 - y1}),
      share(frame, {w - side, y1, side, y2 - y1}),
      share(frame, {x1, 0, x2 - x1, end}),
      share(frame, {x1, h - end, x2 - x1, end}),
  };
  int glowing = 0;
  double glow_sum = 0.0;
  for (double s : bands) {
    if (s < ALERT_BAND_SHARE) continue;
    ++glowing;
    glow_sum += s;
  }
  if (glowing < ALERT_BANDS_NEEDED) return false;
  const double centre = share(frame, {static_cast<int>(0.3 * w), static_cast<int>(0.3 * h), static_cast<int>(0.4 * w),
                                      static_cast<int>(0.4 * h)});
  return centre < ALERT_CENTRE_SHARE && centre < 0.5 * (glow_sum / glowing);
}

}  // namespace matcher
