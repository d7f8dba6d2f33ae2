#pragma once
#include <opencv2/core.hpp>

namespace common {

// A picture of the game as every channel's grab returns it: BGR, 8-bit, 3 channels.
using Frame = cv::Mat;

// True for a non-empty BGR 8-bit 3-channel picture.
inline bool is_frame(const Frame& f) { return !f.empty() && f.type() == CV_8UC3; }

}  // namespace common
