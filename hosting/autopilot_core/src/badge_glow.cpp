// The red glow the game flashes along the screen edges while an attack is on
// its way: plain colour arithmetic on four thin edge strips.

#include <algorithm>
#include <array>

#include "autopilot/attack_signs.h"
#include "common/trace.h"
#include "matcher/red_alert.h"

namespace autopilot {
namespace {

constexpr int MIN_SIDE = 20;
constexpr double SIDE_SHARE = 0.4;
constexpr double END_SHARE = 0.25;
constexpr int SLICES = 8;
constexpr double SLICE_SHARE = 0.25;
constexpr int SLICES_NEEDED = 5;

// Signed arithmetic throughout, so no difference wraps as 8-bit values would.
bool red(const uchar* px) {
  const int b = px[0];
  const int g = px[1];
  const int r = px[2];
  return r >= 120 && r - std::max(g, b) >= 40 && g - b <= 40;
}

// Red pixels per row of the strip.
std::vector<int> red_rows(const cv::Mat& f, int x0, int x1, int y0, int y1) {
  std::vector<int> counts;
  counts.reserve(static_cast<size_t>(std::max(0, y1 - y0)));
  const int channels = f.channels();
  for (int y = y0; y < y1; ++y) {
    const uchar* row = f.ptr<uchar>(y);
    int n = 0;
    for (int x = x0; x < x1; ++x)
      if (red(row + static_cast<ptrdiff_t>(x) * channels)) ++n;
    counts.push_back(n);
  }
  return counts;
}

double share(const std::vector<int>& rows, size_t from, size_t to, int width) {
  if (to <= from || width <= 0) return 0.0;
  long long n = 0;
  for (size_t i = from; i < to; ++i) n += rows[i];
  return static_cast<double>(n) / (static_cast<double>(to - from) * width);
}

}  // namespace

bool screen_red_glow(const common::Frame& frame) {
  if (frame.empty() || frame.dims != 2 || frame.depth() != CV_8U) return false;
  if (frame.channels() != 3 && frame.channels() != 4) return false;
  const int h = frame.rows;
  const int w = frame.cols;
  if (h < MIN_SIDE || w < MIN_SIDE) return false;

  const int ew = std::max(1, static_cast<int>(0.02 * w));
  const int eh = std::max(1, static_cast<int>(0.015 * h));
  const int y1 = static_cast<int>(0.12 * h);
  const int y2 = static_cast<int>(0.88 * h);
  const int x1 = static_cast<int>(0.2 * w);
  const int x2 = static_cast<int>(0.8 * w);

  const auto left = red_rows(frame, 0, ew, y1, y2);
  const auto right = red_rows(frame, std::max(0, w - ew), w, y1, y2);
  const int right_w = w - std::max(0, w - ew);
  const size_t lh = left.size();
  if (share(left, 0, lh, ew) < SIDE_SHARE) return false;
  if (share(right, 0, lh, right_w) < SIDE_SHARE) return false;
  const auto top = red_rows(frame, x1, x2, 0, eh);
  const auto bottom = red_rows(frame, x1, x2, std::max(0, h - eh), h);
  if (share(top, 0, top.size(), x2 - x1) < END_SHARE && share(bottom, 0, bottom.size(), x2 - x1) < END_SHARE)
    return false;

  int both = 0;
  for (int k = 0; k < SLICES; ++k) {
    const size_t a = lh * static_cast<size_t>(k) / SLICES;
    const size_t b = lh * static_cast<size_t>(k + 1) / SLICES;
    if (share(left, a, b, ew) > SLICE_SHARE && share(right, a, b, right_w) > SLICE_SHARE) ++both;
  }
  return both >= SLICES_NEEDED;
}

bool red_alert_seen(const common::Frame& frame) {
  if (screen_red_glow(frame)) return true;
  // The second opinion may fail; the glow test then decides alone.
  try {
    return matcher::red_alert(frame);
  } catch (const std::exception& e) {
    VEXO_TRACE("red alert test failed", e.what());
  } catch (...) {
    VEXO_TRACE("red alert test failed", "unknown error");
  }
  return screen_red_glow(frame);
}

}  // namespace autopilot
