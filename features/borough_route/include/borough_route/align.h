#pragma once
// Where the camera landed: the similarity transform (shift, uniform scale,
// small turn) from a building's reference picture onto the live frame, found
// by ORB features inside the town area and a RANSAC fit, so that upgraded
// building looks fall out as outliers.

#include <optional>
#include <utility>

#include <opencv2/core.hpp>

#include "common/geometry.h"

namespace borough_route {

struct Alignment {
  cv::Matx23d M;             // aligned reference pixels -> aligned live pixels
  std::pair<int, int> size;  // (w, h) of the aligned reference
  int inliers = 0;
  double scale = 1.0;
  // Where the reference's centre is seen, from the live centre, as fractions
  // of the width and height (positive: right, down).
  std::pair<double, double> shift;
};

// Grey, ALIGN_WIDTH wide, height in proportion (halves to even), area-resized.
cv::Mat prepare(const cv::Mat& frame);
// 255 inside UI_MASK, 0 elsewhere, for a picture of that size.
cv::Mat feature_mask(cv::Size size);
// Reference (grey or BGR) onto live frame; none when the fit is not trusted.
std::optional<Alignment> estimate(const cv::Mat& src, const cv::Mat& dst);
// A ratio point of the reference as a ratio point of the live frame; may
// leave 0..1 when the point has left the view.
common::FracPoint map_point(const Alignment& est, common::FracPoint point);
// Borders included.
bool inside(common::FracPoint point, common::FracRegion box);

}  // namespace borough_route
