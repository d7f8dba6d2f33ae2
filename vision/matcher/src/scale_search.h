#pragma once
// The prepared scales of one matcher for one frame size, and the two searches
// over them: exhaustive colour, and coarse to fine.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>

#include "matcher/template_matcher.h"

namespace matcher::detail {

// Smallest template side worth correlating; below it every flat patch scores high.
inline constexpr int MIN_SIDE = 4;

struct PreparedScale {
  double factor = 0.0;
  cv::Size size;
  cv::Mat colour;         // BGR at full size
  cv::Mat colour_offset;  // the colour template less its channel means, float
  double colour_norm = 0.0;
  cv::Mat grey;    // full size
  cv::Mat coarse;  // grey at 1/shrink
};

// A grey template transformed for correlation at one transform size.
struct TemplateSpectrum {
  cv::Mat spectrum;
  double norm = 0.0;  // of the template less its mean; 0 for a flat one
};

struct SearchPlan {
  std::vector<PreparedScale> scales;  // one per pixel size, in search order
  std::vector<size_t> ascending;      // indices into scales, smallest size first
  int shrink = 1;                     // the coarse pass works at 1/shrink
  size_t stride = 2;                  // the coarse pass tries every stride-th size
  bool coarse_to_fine = false;        // false: every search is exhaustive

  // Template transforms by (scale, coarse, transform size), made as the
  // searches need them: a caller searches the same region size every time.
  using SpectrumKey = std::tuple<size_t, bool, int, int>;
  mutable std::mutex spectra_mutex;
  mutable std::map<SpectrumKey, std::shared_ptr<const TemplateSpectrum>> spectra;
};

std::shared_ptr<const SearchPlan> build_plan(const cv::Mat& base_bgr, const std::vector<TemplateScale>& scales);

// The best match inside `area` (BGR), its box in area pixels.
struct AreaHit {
  double score = 0.0;
  cv::Rect box;
  double factor = 0.0;
};

std::optional<AreaHit> exhaustive_search(const SearchPlan& plan, const cv::Mat& area);
std::optional<AreaHit> coarse_to_fine_search(const SearchPlan& plan, const cv::Mat& area);

}  // namespace matcher::detail
