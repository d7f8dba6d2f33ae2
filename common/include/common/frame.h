#pragma once
#include <opencv2/core.hpp>

#include "common/geometry.h"

namespace common {

// A picture of the game as every channel's grab returns it: BGR, 8-bit, 3 channels.
using Frame = cv::Mat;

// True for a non-empty BGR 8-bit 3-channel picture.
inline bool is_frame(const Frame& f) { return !f.empty() && f.type() == CV_8UC3; }

// The ratio region of a frame as a view (corners truncated, clamped); empty when
// nothing of it is inside.
inline cv::Mat crop(const Frame& f, FracRegion r) {
  if (f.empty()) return {};
  const cv::Rect px = to_px(r, f.size());
  return px.empty() ? cv::Mat() : f(px);
}

}  // namespace common
