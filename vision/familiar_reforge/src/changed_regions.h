#pragma once
// Where a frame differs from one read before: a polling loop reads the same
// screen again and again with only a clock or a counter changed, and only
// those parts need the detector.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace familiar_reforge {

struct ChangeRules {
  int tile = 32;            // pixels compared as one cell
  int level = 4;            // a channel that moves by more than this is a change
  int margin = 24;          // around a change: the rest of its glyphs and the row's join gap
  int max_regions = 4;      // more regions cost more than one detection of the frame
  double max_share = 0.35;  // of the frame's area
};

// Regions of `now` to detect again, each grown to hold every earlier line
// box it touches; empty when nothing changed; none when the frames differ
// too much (or in size or type) for regions to pay: detect the whole frame.
std::optional<std::vector<cv::Rect>> changed_regions(const cv::Mat& before, const cv::Mat& now,
                                                     const std::vector<cv::Rect>& lines, const ChangeRules& rules = {});

}  // namespace familiar_reforge
