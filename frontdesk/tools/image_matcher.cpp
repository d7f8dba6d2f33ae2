#include "tools/image_matcher.h"

#include <cmath>

#include "common/text.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/pages.h"
#include "tools/accel_matchers.h"

namespace frontdesk::tools {

ScaleRange _scale_range(const std::optional<std::string>& min_text, const std::optional<std::string>& max_text) {
  if (!min_text || !max_text) return {};
  const std::optional<double> lo = common::parse_float(*min_text);
  const std::optional<double> hi = common::parse_float(*max_text);
  if (!lo || !hi) return {};
  if (*lo <= 0.0 || *hi <= 0.0 || *hi < *lo) return {};
  return {*lo, *hi};
}

ImageMatcher::ImageMatcher(std::shared_ptr<warp_finder::FastButtonMatcher> m)
    : family_(Family::fast_button), fast_(std::move(m)) {}

ImageMatcher::ImageMatcher(std::shared_ptr<matcher::ViewportTemplateMatcher> m)
    : family_(Family::viewport), templ_(m), viewport_(std::move(m)) {}

ImageMatcher::ImageMatcher(std::shared_ptr<matcher::TemplateMatcher> m)
    : family_(Family::plain), templ_(std::move(m)) {}

bool ImageMatcher::ok() const {
  if (fast_) return fast_->ok();
  return templ_ && templ_->ok();
}

bool ImageMatcher::supports(int width, int height) const {
  if (fast_) return fast_->supports(width, height);
  if (viewport_) return viewport_->supports(width, height);
  return width > 0 && height > 0;
}

matcher::MatchResult ImageMatcher::match(const cv::Mat& frame_bgr, double min_score) const {
  if (fast_) return fast_->match(frame_bgr, min_score);
  if (viewport_) return viewport_->match(frame_bgr, min_score);
  if (!templ_) return {};
  return templ_->match_in_region(frame_bgr, 0, 0, frame_bgr.cols, frame_bgr.rows, min_score);
}

std::string ImageMatcher::label() const {
  switch (family_) {
    case Family::fast_button:
      return std::string(LABEL_FAST);
    case Family::viewport:
      return std::string(LABEL_VIEWPORT);
    case Family::plain:
      break;
  }
  return std::string(LABEL_PLAIN);
}

cv::Size reference_size_of(const TargetRecord& v) {
  if (!v.is_array() || v.size() != 2) return {};
  auto side = [](const TargetRecord& n) -> int {
    if (!n.is_number()) return 0;
    double d = n.get<double>();
    if (!std::isfinite(d) || d < 1.0 || d > 20000.0 || d != std::floor(d)) return 0;
    return static_cast<int>(d);
  };
  int w = side(v[0]), h = side(v[1]);
  if (w == 0 || h == 0) return {};
  return {w, h};
}

std::shared_ptr<ImageMatcher> make_image_matcher(const TargetRecord& t, const std::string& path, AccelMatchers* shared,
                                                 ScaleRange scales) {
  std::string kind = field_text(t, "_macro_kind");
  if (kind == "frost") {
    std::shared_ptr<warp_finder::FastButtonMatcher> m;
    if (shared) m = shared->_get_frost_matcher(path);
    if (!m) m = std::make_shared<rime_rush::OccupationMatcher>(path);
    return std::make_shared<ImageMatcher>(std::move(m));
  }
  if (kind == "fortress") {
    std::shared_ptr<warp_finder::FastButtonMatcher> m;
    if (shared) m = shared->_get_fortress_matcher(path);
    if (!m) m = std::make_shared<sortie_rush::FortressMarchMatcher>(path);
    return std::make_shared<ImageMatcher>(std::move(m));
  }
  if (kind == "quick_claim" && t.is_object() && t.contains("reference_size") && !t["reference_size"].is_null())
    return std::make_shared<ImageMatcher>(
        std::make_shared<matcher::ViewportTemplateMatcher>(path, reference_size_of(t["reference_size"])));
  return std::make_shared<ImageMatcher>(std::make_shared<matcher::TemplateMatcher>(path, scales.min, scales.max));
}

}  // namespace frontdesk::tools
