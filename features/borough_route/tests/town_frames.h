#pragma once
// A synthetic town: a large textured canvas (blobs, bars and rings in many
// greys) of which a frame is a 540x960 window. Moving the window moves the
// content the other way, as the game camera does.

#include <opencv2/imgproc.hpp>

#include "common/frame.h"

namespace town_test {

inline constexpr int W = 540;
inline constexpr int H = 960;
// Where the window of the calibrated view sits on the canvas.
inline constexpr int ORIGIN_X = 200;
inline constexpr int ORIGIN_Y = 200;

inline cv::Mat canvas(unsigned seed = 11) {
  cv::Mat c(H + 2 * ORIGIN_Y, W + 2 * ORIGIN_X, CV_8UC3, cv::Scalar(90, 110, 100));
  cv::RNG rng(seed);
  for (int i = 0; i < 900; ++i) {
    const cv::Point p(rng.uniform(0, c.cols), rng.uniform(0, c.rows));
    const cv::Scalar col(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    switch (i % 3) {
      case 0:
        cv::circle(c, p, rng.uniform(3, 22), col, -1);
        break;
      case 1:
        cv::rectangle(c, p, p + cv::Point(rng.uniform(4, 40), rng.uniform(4, 40)), col, -1);
        break;
      default:
        cv::circle(c, p, rng.uniform(6, 30), col, 2);
    }
  }
  return c;
}

// The frame seen with the camera moved (dx, dy) pixels from the calibrated view:
// the content appears (-dx, -dy) from where it was.
inline common::Frame view(const cv::Mat& canvas, int dx = 0, int dy = 0) {
  return canvas(cv::Rect(ORIGIN_X + dx, ORIGIN_Y + dy, W, H)).clone();
}

}  // namespace town_test
