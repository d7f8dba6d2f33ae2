#pragma once
// Positions on the game picture are ratios (0..1) of its width and height, so
// one table of coordinates serves every window size.

#include <opencv2/core.hpp>

namespace common {

struct FracPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const FracPoint&) const = default;
};

struct FracRegion {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 1.0;
  double y2 = 1.0;
  bool operator==(const FracRegion&) const = default;
  FracPoint center() const { return {(x1 + x2) / 2.0, (y1 + y2) / 2.0}; }
  bool contains(FracPoint p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }
};

// A screen or window rectangle in pixels: (left, top, width, height).
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
};

// Pixel coordinate of a ratio, truncated toward zero as an integer cast does.
int frac_to_px(double frac, int size);

// The pixel of a ratio point in a picture of that size (truncated).
cv::Point to_px(FracPoint p, cv::Size size);

// The pixel rectangle of a ratio region: corners truncated, then clamped to the
// picture; an empty rectangle when nothing of it lies inside.
cv::Rect to_px(FracRegion r, cv::Size size);

// The ratio point of a pixel in a picture of that size.
FracPoint to_frac(cv::Point p, cv::Size size);

}  // namespace common
