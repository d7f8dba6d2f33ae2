#include "common/geometry.h"

#include <algorithm>

namespace common {

int frac_to_px(double frac, int size) { return static_cast<int>(frac * size); }

cv::Point to_px(FracPoint p, cv::Size size) { return {frac_to_px(p.x, size.width), frac_to_px(p.y, size.height)}; }

cv::Rect to_px(FracRegion r, cv::Size size) {
  int x1 = std::clamp(frac_to_px(r.x1, size.width), 0, size.width);
  int y1 = std::clamp(frac_to_px(r.y1, size.height), 0, size.height);
  int x2 = std::clamp(frac_to_px(r.x2, size.width), 0, size.width);
  int y2 = std::clamp(frac_to_px(r.y2, size.height), 0, size.height);
  if (x2 <= x1 || y2 <= y1) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}

FracPoint to_frac(cv::Point p, cv::Size size) {
  return {size.width > 0 ? static_cast<double>(p.x) / size.width : 0.0,
          size.height > 0 ? static_cast<double>(p.y) / size.height : 0.0};
}

}  // namespace common
