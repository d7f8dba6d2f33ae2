#pragma once
// What the march acceleration sees: the fortress march button, the march
// page (also darkened), the royal-city page changing against its baseline,
// the dark-blue sub-page header and the march-queue rows of the world map.

#include <optional>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "common/geometry.h"
#include "sortie_rush/settings.h"
#include "warp_finder/fast_matcher.h"

namespace sortie_rush {

using Frame = std::optional<cv::Mat>;

class FortressMarchMatcher : public warp_finder::FastButtonMatcher {
 public:
  static constexpr int MAX_SIDE = 446;
  explicit FortressMarchMatcher(std::string path = FORTRESS_TEMPLATE);
};

inline constexpr common::FracRegion MARCH_BTN_RIGHT_BOX{0.84, 0.925, 0.93, 0.965};
inline constexpr common::FracRegion MARCH_BTN_LEFT_BOX{0.6, 0.925, 0.68, 0.965};
inline constexpr common::FracRegion MARCH_NAV_STRIP_BOX{0.05, 0.83, 0.95, 0.87};
inline constexpr common::FracRegion MARCH_HEADER_BOX{0.02, 0.01, 0.75, 0.048};
inline constexpr common::FracRegion TROOP_RATIO_BOX{0.05, 0.835, 0.45, 0.868};

bool _match_march_bottom_bar(const Frame& frame, int min_b, int min_g, int min_diff, int min_r = 0,
                             int max_strip_r = 45, double min_navy = 0.55);
// Both ends of the wide blue march button are fully blue (the bear hunt's test).
bool is_bear_march_page(const Frame& frame);
// Share (0..1) of strictly blue pixels in a ratio box of the frame; 0 for an empty box.
double blue_ratio(const cv::Mat& frame, double x0, double y0, double x1, double y1);
bool is_march_page(const Frame& frame, bool allow_dim = false);
bool is_castle_march_btn_present(const Frame& frame);

double _roi_mean_diff(const Frame& frame, const Frame& baseline, double y0, double y1, double x0, double x1);
double march_header_diff(const Frame& frame, const Frame& baseline);
double march_strip_diff(const Frame& frame, const Frame& baseline);

struct MarchState {
  bool active = false;
  double diff = 0.0;
  std::string reason;
};
MarchState check_castle_march_state(const Frame& frame, const Frame& baseline = std::nullopt,
                                    double diff_thresh = CASTLE_DIFF_THRESH);
bool is_castle_march_active(const Frame& frame, const Frame& baseline = std::nullopt,
                            double diff_thresh = CASTLE_DIFF_THRESH);

// The dark-blue title bar of a full-screen second-level page (not the map).
bool is_subpage_header(const Frame& frame);
common::FracPoint queue_pos(double row);
// The last of the occupied rows counted down from row 1; 1 when none.
int detect_queue_row(const Frame& frame);

// Pixel rows and columns of a ratio box, products cut toward zero.
cv::Rect ratio_box(const cv::Mat& frame, double x1, double y1, double x2, double y2);
// The share of a box's pixels whose widened B, G, R pass `rule`; 0.0 for an empty box.
template <class Rule>
double pixel_share(const cv::Mat& frame, const cv::Rect& box, Rule rule) {
  if (box.width <= 0 || box.height <= 0) return 0.0;
  long long n = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const cv::Vec3b* row = frame.ptr<cv::Vec3b>(y);
    for (int x = box.x; x < box.x + box.width; ++x)
      if (rule(static_cast<int>(row[x][0]), static_cast<int>(row[x][1]), static_cast<int>(row[x][2]))) ++n;
  }
  return static_cast<double>(n) / (static_cast<double>(box.width) * box.height);
}

}  // namespace sortie_rush
