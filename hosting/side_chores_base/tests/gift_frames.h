#pragma once
// Login-gift pages drawn in the 403x716 layout: golden claimable icons in
// the free column (or elsewhere), on a plain page background.

#include <opencv2/imgproc.hpp>

namespace side_chores::test {

inline const cv::Scalar GIFT_BG(60, 40, 30);

// A claimable icon centred at pixel (cx, cy): glow halo, bright rim, body.
inline void draw_gift(cv::Mat& f, int cx, int cy, bool glow = true, bool rim = true) {
  if (glow) cv::rectangle(f, {cx - 40, cy - 38}, {cx + 36, cy + 38}, cv::Scalar(40, 120, 200), -1);
  const cv::Scalar rim_colour = rim ? cv::Scalar(120, 220, 250) : cv::Scalar(90, 90, 120);
  cv::rectangle(f, {cx - 26, cy - 27}, {cx + 26, cy + 27}, rim_colour, -1);
  cv::rectangle(f, {cx - 23, cy - 23}, {cx + 22, cy + 23}, cv::Scalar(40, 40, 160), -1);
}

inline cv::Mat gift_page() { return cv::Mat(716, 403, CV_8UC3, GIFT_BG); }

}  // namespace side_chores::test
