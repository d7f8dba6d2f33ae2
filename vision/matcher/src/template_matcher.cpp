#include "matcher/template_matcher.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "common/image_io.h"
#include "common/paths.h"
#include "common/text.h"
#include "matcher/detail/exhaustive.h"
#include "scale_search.h"

namespace matcher {
namespace {

// Plans kept per matcher: one per frame size a caller uses, a few at most.
constexpr size_t MAX_PLANS = 4;
// A template larger than this many pixels a side is no icon.
constexpr double MAX_TEMPLATE_SIDE = 1e5;

cv::Mat load_bgr(const std::string& path) {
  auto img = common::read_image(common::utf8_path(path), cv::IMREAD_COLOR);
  return img ? *img : cv::Mat();
}

std::optional<cv::Size> scaled_size(double w, double h) {
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0) || !(h > 0.0)) return std::nullopt;
  if (w > MAX_TEMPLATE_SIDE || h > MAX_TEMPLATE_SIDE) return std::nullopt;
  return cv::Size(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

cv::Mat as_bgr(const cv::Mat& img) {
  if (img.empty() || img.depth() != CV_8U) return {};
  if (img.channels() == 3) return img;
  cv::Mat out;
  if (img.channels() == 4) {
    cv::cvtColor(img, out, cv::COLOR_BGRA2BGR);
  } else if (img.channels() == 1) {
    cv::cvtColor(img, out, cv::COLOR_GRAY2BGR);
  }
  return out;
}

template <class M, class Key, class Make>
std::shared_ptr<M> cached(std::map<Key, std::shared_ptr<M>>& cache, std::mutex& mutex, const Key& key, Make make) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  // Built outside the lock: loading a file must not hold up other lookups.
  // One that loaded nothing is kept too: its file is not looked for again.
  auto built = make();
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, inserted] = cache.emplace(key, built);
  return it->second;
}

}  // namespace

TemplateMatcher::TemplateMatcher(std::string path, double scale_min, double scale_max, int scale_steps)
    : path_(std::move(path)), scale_min_(scale_min), scale_max_(scale_max), scale_steps_(scale_steps) {
  base_ = load_bgr(path_);
}

std::shared_ptr<TemplateMatcher> TemplateMatcher::shared(const std::string& path, double scale_min, double scale_max,
                                                         int scale_steps) {
  using Key = std::tuple<std::string, double, double, int>;
  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<TemplateMatcher>> cache;
  return cached(cache, mutex, Key{path, scale_min, scale_max, scale_steps},
                [&] { return std::make_shared<TemplateMatcher>(path, scale_min, scale_max, scale_steps); });
}

bool TemplateMatcher::ok() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !base_.empty();
}

int TemplateMatcher::base_w() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return base_.cols;
}

int TemplateMatcher::base_h() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return base_.rows;
}

cv::Mat TemplateMatcher::base_bgr() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return base_.clone();
}

void TemplateMatcher::set_template(const cv::Mat& bgr) {
  cv::Mat img = as_bgr(bgr);
  std::lock_guard<std::mutex> lock(mutex_);
  base_ = img.empty() ? cv::Mat() : img.clone();
  plans_.clear();
}

std::vector<double> TemplateMatcher::steps() const {
  std::vector<double> out;
  if (scale_steps_ <= 1) {
    out.push_back(scale_min_);
    return out;
  }
  const double span = scale_max_ - scale_min_;
  for (int i = 0; i < scale_steps_; ++i) out.push_back(scale_min_ + span * i / (scale_steps_ - 1));
  return out;
}

std::vector<double> TemplateMatcher::factors_for(cv::Size) const { return steps(); }

std::vector<TemplateScale> TemplateMatcher::scales_for(cv::Size frame, cv::Size base) const {
  std::vector<TemplateScale> out;
  for (double f : factors_for(frame)) {
    if (const auto size = scaled_size(base.width * f, base.height * f)) out.push_back({f, *size});
  }
  return out;
}

std::shared_ptr<const detail::SearchPlan> TemplateMatcher::plan_for(cv::Size frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (base_.empty()) return nullptr;
  for (auto it = plans_.begin(); it != plans_.end(); ++it) {
    if (it->first != frame) continue;
    plans_.splice(plans_.begin(), plans_, it);
    return plans_.front().second;
  }
  auto plan = detail::build_plan(base_, scales_for(frame, base_.size()));
  plans_.emplace_front(frame, plan);
  while (plans_.size() > MAX_PLANS) plans_.pop_back();
  return plan;
}

MatchResult TemplateMatcher::match_in_region(const cv::Mat& frame, double x1, double y1, double x2, double y2,
                                             double threshold) const {
  return search(frame, x1, y1, x2, y2, threshold, false);
}

MatchResult TemplateMatcher::search(const cv::Mat& frame_in, double x1, double y1, double x2, double y2,
                                    double threshold, bool exhaustive) const {
  const cv::Mat frame = as_bgr(frame_in);
  if (frame.empty()) return {};
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return {};
  const int left = std::clamp(static_cast<int>(std::floor(std::clamp(x1, -1.0, 1e9))), 0, frame.cols);
  const int top = std::clamp(static_cast<int>(std::floor(std::clamp(y1, -1.0, 1e9))), 0, frame.rows);
  const int right = std::clamp(static_cast<int>(std::ceil(std::clamp(x2, -1.0, 1e9))), 0, frame.cols);
  const int bottom = std::clamp(static_cast<int>(std::ceil(std::clamp(y2, -1.0, 1e9))), 0, frame.rows);
  if (right - left < detail::MIN_SIDE || bottom - top < detail::MIN_SIDE) return {};
  const auto plan = plan_for(frame.size());
  if (!plan) return {};
  const cv::Mat area = frame(cv::Rect(left, top, right - left, bottom - top));
  const auto hit = exhaustive ? detail::exhaustive_search(*plan, area) : detail::coarse_to_fine_search(*plan, area);
  if (!hit) return {};
  MatchResult best;
  best.score = hit->score;
  best.box = common::Rect{left + hit->box.x, top + hit->box.y, hit->box.width, hit->box.height};
  best.cx = left + hit->box.x + hit->box.width / 2.0;
  best.cy = top + hit->box.y + hit->box.height / 2.0;
  best.scale = hit->factor;
  best.ok = best.score >= threshold;
  return best;
}

MatchResult detail::SearchAccess::exhaustive(const TemplateMatcher& m, const cv::Mat& frame, double x1, double y1,
                                             double x2, double y2, double threshold) {
  return m.search(frame, x1, y1, x2, y2, threshold, true);
}

NormalizedTemplateMatcher::NormalizedTemplateMatcher(std::string path, int ref_width, double scale_min,
                                                     double scale_max, int scale_steps)
    : TemplateMatcher(std::move(path), scale_min, scale_max, scale_steps), ref_width_(ref_width) {}

std::shared_ptr<NormalizedTemplateMatcher> NormalizedTemplateMatcher::shared(const std::string& path, int ref_width,
                                                                             double scale_min, double scale_max,
                                                                             int scale_steps) {
  using Key = std::tuple<std::string, int, double, double, int>;
  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<NormalizedTemplateMatcher>> cache;
  return cached(cache, mutex, Key{path, ref_width, scale_min, scale_max, scale_steps}, [&] {
    return std::make_shared<NormalizedTemplateMatcher>(path, ref_width, scale_min, scale_max, scale_steps);
  });
}

std::vector<double> NormalizedTemplateMatcher::factors_for(cv::Size frame) const {
  std::vector<double> out = steps();
  if (ref_width_ <= 0) return out;
  const double k = static_cast<double>(frame.width) / ref_width_;
  for (double& f : out) f *= k;
  return out;
}

ViewportTemplateMatcher::ViewportTemplateMatcher(std::string path, cv::Size reference_size, double scale_min,
                                                 double scale_max, int scale_steps)
    : TemplateMatcher(std::move(path), scale_min, scale_max, scale_steps), reference_(reference_size) {}

std::shared_ptr<ViewportTemplateMatcher> ViewportTemplateMatcher::shared(const std::string& path,
                                                                         cv::Size reference_size, double scale_min,
                                                                         double scale_max, int scale_steps) {
  using Key = std::tuple<std::string, int, int, double, double, int>;
  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<ViewportTemplateMatcher>> cache;
  return cached(
      cache, mutex, Key{path, reference_size.width, reference_size.height, scale_min, scale_max, scale_steps}, [&] {
        return std::make_shared<ViewportTemplateMatcher>(path, reference_size, scale_min, scale_max, scale_steps);
      });
}

std::vector<double> ViewportTemplateMatcher::factors_for(cv::Size frame) const {
  std::vector<double> out = steps();
  if (reference_.width <= 0 || reference_.height <= 0) return {};
  const double k =
      (static_cast<double>(frame.width) / reference_.width + static_cast<double>(frame.height) / reference_.height) /
      2.0;
  for (double& f : out) f *= k;
  return out;
}

bool ViewportTemplateMatcher::supports(int width, int height) const {
  if (!ok() || width <= 0 || height <= 0 || reference_.width <= 0 || reference_.height <= 0) return false;
  const double ref_aspect = static_cast<double>(reference_.width) / reference_.height;
  const double aspect = static_cast<double>(width) / height;
  if (std::abs(aspect - ref_aspect) > ASPECT_TOLERANCE * ref_aspect) return false;
  const auto fs = factors_for(cv::Size(width, height));
  const double smallest = fs.empty() ? 0.0 : *std::min_element(fs.begin(), fs.end());
  return std::lround(base_w() * smallest) <= width && std::lround(base_h() * smallest) <= height &&
         std::lround(base_w() * smallest) >= detail::MIN_SIDE && std::lround(base_h() * smallest) >= detail::MIN_SIDE;
}

MatchResult ViewportTemplateMatcher::match(const cv::Mat& frame, double min_score) const {
  if (frame.empty() || !supports(frame.cols, frame.rows)) return {};
  return match_in_region(frame, 0, 0, frame.cols, frame.rows, min_score);
}

FrameScaledTemplateMatcher::FrameScaledTemplateMatcher(std::string path, cv::Size reference_size,
                                                       std::vector<double> factors, int min_side)
    : TemplateMatcher(std::move(path), factors.empty() ? 0.0 : *std::min_element(factors.begin(), factors.end()),
                      factors.empty() ? 0.0 : *std::max_element(factors.begin(), factors.end()),
                      static_cast<int>(factors.size())),
      reference_(reference_size),
      factors_(std::move(factors)),
      min_side_(min_side) {}

std::shared_ptr<FrameScaledTemplateMatcher> FrameScaledTemplateMatcher::shared(const std::string& path,
                                                                               cv::Size reference_size,
                                                                               const std::vector<double>& factors,
                                                                               int min_side) {
  using Key = std::tuple<std::string, int, int, std::vector<double>, int>;
  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<FrameScaledTemplateMatcher>> cache;
  return cached(cache, mutex, Key{path, reference_size.width, reference_size.height, factors, min_side},
                [&] { return std::make_shared<FrameScaledTemplateMatcher>(path, reference_size, factors, min_side); });
}

std::vector<double> FrameScaledTemplateMatcher::factors_for(cv::Size) const { return factors_; }

std::vector<TemplateScale> FrameScaledTemplateMatcher::scales_for(cv::Size frame, cv::Size base) const {
  std::vector<TemplateScale> out;
  if (reference_.width <= 0 || reference_.height <= 0) return out;
  for (double f : factors_) {
    const double w = base.width * static_cast<double>(frame.width) / reference_.width * f;
    const double h = base.height * static_cast<double>(frame.height) / reference_.height * f;
    if (!scaled_size(w, h)) continue;
    // Half pixels round to even, like the other ratio-to-pixel conversions.
    const cv::Size size(static_cast<int>(common::round_half_even_int(w)),
                        static_cast<int>(common::round_half_even_int(h)));
    if (std::min(size.width, size.height) < min_side_) continue;
    out.push_back({f, size});
  }
  return out;
}

}  // namespace matcher
