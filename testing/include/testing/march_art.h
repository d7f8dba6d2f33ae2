#pragma once
// Game pages the march acceleration reads, drawn by their colour regions: the
// march page (bright, darkened or pressed), the frost-burn march page, the
// world map with its march-queue rows and a sub-page's dark-blue title bar.

#include <opencv2/imgproc.hpp>

namespace testkit {

inline cv::Rect frac_rect(const cv::Mat& f, double x1, double y1, double x2, double y2) {
  return cv::Rect(static_cast<int>(x1 * f.cols), static_cast<int>(y1 * f.rows),
                  static_cast<int>((x2 - x1) * f.cols) + 1, static_cast<int>((y2 - y1) * f.rows) + 1) &
         cv::Rect(0, 0, f.cols, f.rows);
}

// The first `n` pixels of `box`, row by row, set to `bgr`: a share of a box
// held at an exact count.
inline void paint_first(cv::Mat& f, const cv::Rect& box, int n, const cv::Scalar& bgr) {
  const cv::Vec3b px(static_cast<uchar>(bgr[0]), static_cast<uchar>(bgr[1]), static_cast<uchar>(bgr[2]));
  for (int y = box.y; y < box.y + box.height && n > 0; ++y)
    for (int x = box.x; x < box.x + box.width && n > 0; ++x, --n) f.at<cv::Vec3b>(y, x) = px;
}

inline cv::Mat world_map(int w = 540, int h = 960) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(70, 120, 90)); }

// The ordinary march page: the wide blue button bottom right, the navy strip
// above it and the 「< 出征」 title bar. `button` is its B, G, R.
inline cv::Mat march_page(int w = 540, int h = 960, cv::Scalar button = cv::Scalar(230, 160, 60),
                          cv::Scalar header = cv::Scalar(120, 80, 40)) {
  cv::Mat f(h, w, CV_8UC3, cv::Scalar(60, 70, 80));
  f(frac_rect(f, 0.0, 0.0, 1.0, 0.055)).setTo(header);
  f(frac_rect(f, 0.05, 0.83, 0.95, 0.87)).setTo(cv::Scalar(90, 50, 30));
  f(frac_rect(f, 0.58, 0.92, 0.95, 0.97)).setTo(button);
  return f;
}

// The same page under the fortress grey countdown overlay.
inline cv::Mat dim_march_page(int w = 540, int h = 960) { return march_page(w, h, cv::Scalar(80, 55, 15)); }

// The frost-burn march page: a centred blue button between two darker
// blue-framed panels, and the dark-blue title bar.
inline cv::Mat frost_march_page(int w = 540, int h = 960) {
  cv::Mat f(h, w, CV_8UC3, cv::Scalar(60, 60, 60));
  f(frac_rect(f, 0.0, 0.0, 1.0, 0.06)).setTo(cv::Scalar(120, 70, 30));
  f(frac_rect(f, 0.0, 0.92, 1.0, 0.97)).setTo(cv::Scalar(120, 80, 50));
  f(frac_rect(f, 0.3, 0.92, 0.7, 0.97)).setTo(cv::Scalar(235, 165, 50));
  return f;
}

// A sub-page (the alliance page) with its dark-blue title bar.
inline cv::Mat subpage(int w = 540, int h = 960) {
  cv::Mat f(h, w, CV_8UC3, cv::Scalar(50, 50, 50));
  f(frac_rect(f, 0.0, 0.0, 1.0, 0.06)).setTo(cv::Scalar(110, 60, 25));
  return f;
}

// Queue rows on the map: a dark bar and a blue speed-up button per row,
// centred at y0 + (r - 1) * dy.
inline void draw_queue_rows(cv::Mat& f, int rows, double y0 = 0.229, double bx = 0.28, double dy = 0.04745) {
  for (int r = 1; r <= rows; ++r) {
    const double fy = y0 + (r - 1) * dy;
    f(frac_rect(f, 0.03, fy - 0.017, 0.275, fy + 0.017)).setTo(cv::Scalar(40, 35, 30));
    f(frac_rect(f, bx, fy - 0.017, bx + 0.07, fy + 0.017)).setTo(cv::Scalar(230, 140, 30));
  }
}

inline cv::Mat confirm_dialog(int w = 540, int h = 960) {
  cv::Mat f = world_map(w, h);
  f(frac_rect(f, 0.2, 0.35, 0.8, 0.7)).setTo(cv::Scalar(70, 60, 50));
  f(frac_rect(f, 0.33, 0.585, 0.67, 0.65)).setTo(cv::Scalar(0, 160, 255));
  return f;
}

}  // namespace testkit
