#pragma once
// The cave overview's exclamation badge, as its picture and on a map.

#include <opencv2/imgproc.hpp>

namespace side_chores::test {

inline cv::Mat badge() {
  cv::Mat b(22, 20, CV_8UC3, cv::Scalar(30, 30, 30));
  cv::circle(b, {10, 11}, 9, cv::Scalar(0, 210, 255), -1);
  cv::line(b, {10, 5}, {10, 13}, cv::Scalar(20, 20, 20), 2);
  cv::circle(b, {10, 16}, 1, cv::Scalar(20, 20, 20), -1);
  return b;
}

}  // namespace side_chores::test
