#include "matcher/template_matcher.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace matcher {
namespace {

// Smallest template side worth correlating; below it every flat patch scores high.
constexpr int MIN_SIDE = 4;

// Read through the bytes so that non-ASCII paths work on every platform.
cv::Mat load_bgr(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::path(std::u8string(path.begin(), path.end()));
  if (!std::filesystem::is_regular_file(p, ec)) return {};
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return {};
  try {
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    return {};
  }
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
  auto built = make();
  if (!built->ok()) return built;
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
  cache_.clear();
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

cv::Mat TemplateMatcher::prepared(cv::Size size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (base_.empty()) return {};
  const auto key = std::make_pair(size.width, size.height);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  cv::Mat out;
  if (size == base_.size()) {
    out = base_;
  } else {
    const bool shrink = size.width < base_.cols || size.height < base_.rows;
    cv::resize(base_, out, size, 0, 0, shrink ? cv::INTER_AREA : cv::INTER_LINEAR);
  }
  cache_.emplace(key, out);
  return out;
}

MatchResult TemplateMatcher::match_in_region(const cv::Mat& frame_in, double x1, double y1, double x2, double y2,
                                             double threshold) const {
  MatchResult best;
  const cv::Mat frame = as_bgr(frame_in);
  if (frame.empty()) return best;
  int bw = 0, bh = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bw = base_.cols;
    bh = base_.rows;
  }
  if (bw <= 0 || bh <= 0) return best;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return best;

  const int left = std::clamp(static_cast<int>(std::floor(x1)), 0, frame.cols);
  const int top = std::clamp(static_cast<int>(std::floor(y1)), 0, frame.rows);
  const int right = std::clamp(static_cast<int>(std::ceil(x2)), 0, frame.cols);
  const int bottom = std::clamp(static_cast<int>(std::ceil(y2)), 0, frame.rows);
  if (right - left < MIN_SIDE || bottom - top < MIN_SIDE) return best;
  const cv::Mat area = frame(cv::Rect(left, top, right - left, bottom - top));

  bool found = false;
  for (double f : factors_for(frame.size())) {
    if (!(f > 0.0) || !std::isfinite(f)) continue;
    const int tw = static_cast<int>(std::lround(bw * f));
    const int th = static_cast<int>(std::lround(bh * f));
    if (tw < MIN_SIDE || th < MIN_SIDE || tw > area.cols || th > area.rows) continue;
    const cv::Mat templ = prepared(cv::Size(tw, th));
    if (templ.empty()) continue;
    cv::Mat res;
    cv::matchTemplate(area, templ, res, cv::TM_CCOEFF_NORMED);
    // A flat template or patch divides by zero; such places are no match.
    cv::patchNaNs(res, 0.0);
    double max_val = 0.0;
    cv::Point max_loc;
    cv::minMaxLoc(res, nullptr, &max_val, nullptr, &max_loc);
    if (!std::isfinite(max_val)) continue;
    if (!found || max_val > best.score) {
      found = true;
      best.score = max_val;
      best.cx = left + max_loc.x + tw / 2.0;
      best.cy = top + max_loc.y + th / 2.0;
      best.box = common::Rect{left + max_loc.x, top + max_loc.y, tw, th};
      best.scale = f;
    }
  }
  if (!found) return MatchResult{};
  best.ok = best.score >= threshold;
  return best;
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
         std::lround(base_w() * smallest) >= MIN_SIDE && std::lround(base_h() * smallest) >= MIN_SIDE;
}

MatchResult ViewportTemplateMatcher::match(const cv::Mat& frame, double min_score) const {
  if (frame.empty() || !supports(frame.cols, frame.rows)) return {};
  return match_in_region(frame, 0, 0, frame.cols, frame.rows, min_score);
}

}  // namespace matcher
