#pragma once
// The colour search over every scale and place that the coarse-to-fine search
// must agree with; for tests and benchmarks.

#include <opencv2/core.hpp>

#include "matcher/template_matcher.h"

namespace matcher::detail {

struct SearchAccess {
  static MatchResult exhaustive(const TemplateMatcher& m, const cv::Mat& frame, double x1, double y1, double x2,
                                double y2, double threshold);
};

inline MatchResult exhaustive_match_in_region(const TemplateMatcher& m, const cv::Mat& frame, double x1, double y1,
                                              double x2, double y2, double threshold) {
  return SearchAccess::exhaustive(m, frame, x1, y1, x2, y2, threshold);
}

}  // namespace matcher::detail
