// Building blocks of the badge detectors: the badge column, the white-figure
// mask, glyph templates at six scales and their matching, and the shared icon
// matchers. Everything read from disk is read once per file and kept.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include <opencv2/imgproc.hpp>

#include "autopilot/attack_signs.h"
#include "common/paths.h"
#include "common/trace.h"
#include "duty_health/diag_files.h"
#include "matcher/assets.h"
#include "side_chores/templates.h"

namespace autopilot {
namespace {

std::mutex assets_mutex;
std::optional<std::filesystem::path> assets_override;

// Keyed by the full path, so a test folder never sees another folder's entry.
std::mutex glyph_mutex;
std::map<std::string, std::optional<cv::Mat>> GLYPH_CACHE;
std::map<std::string, std::vector<cv::Mat>> GLYPH_SCALED_CACHE;

std::mutex missing_mutex;
std::set<std::string> MISSING_LOGGED;

std::string shield_path(const std::string& name) {
  return common::path_utf8(detail::shield_assets_dir() / common::utf8_path(name));
}

void log_missing_once(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(missing_mutex);
    if (!MISSING_LOGGED.insert(path).second) return;
  }
  VEXO_TRACE("shield template missing", path);
}

}  // namespace

namespace detail {

void set_shield_assets_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard<std::mutex> lock(assets_mutex);
  assets_override = std::move(dir);
}

std::filesystem::path shield_assets_dir() {
  std::lock_guard<std::mutex> lock(assets_mutex);
  if (assets_override) return *assets_override;
  return matcher::assets_dir() / "shield";
}

}  // namespace detail

PixelBox _badge_region(const common::Frame& frame) {
  const double h = frame.rows;
  const double w = frame.cols;
  return {static_cast<int>(SHIELD_COLUMN.x1 * w), static_cast<int>(SHIELD_COLUMN.y1 * h),
          static_cast<int>(SHIELD_COLUMN.x2 * w), static_cast<int>(SHIELD_COLUMN.y2 * h)};
}

cv::Mat _white_mask(const cv::Mat& bgr) {
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  // The 99th percentile of the low-saturation values, interpolated linearly
  // between neighbours as numpy's default does, from a histogram.
  std::array<long long, 256> hist{};
  long long n = 0;
  for (int y = 0; y < hsv.rows; ++y) {
    const cv::Vec3b* row = hsv.ptr<cv::Vec3b>(y);
    for (int x = 0; x < hsv.cols; ++x)
      if (row[x][1] < 80) {
        ++hist[row[x][2]];
        ++n;
      }
  }
  double top = 255.0;
  if (n > 0) {
    const double pos = 0.99 * static_cast<double>(n - 1);
    const long long lo = static_cast<long long>(std::floor(pos));
    const long long hi = std::min(lo + 1, n - 1);
    auto value_at = [&](long long k) {
      long long seen = 0;
      for (int v = 0; v < 256; ++v) {
        seen += hist[static_cast<size_t>(v)];
        if (seen > k) return static_cast<double>(v);
      }
      return 255.0;
    };
    const double a = value_at(lo);
    const double b = value_at(hi);
    top = a + (b - a) * (pos - static_cast<double>(lo));
  }
  const double bright = std::min(215.0, std::max(120.0, top * 0.86));
  cv::Mat mask(bgr.rows, bgr.cols, CV_32F, cv::Scalar(0.0f));
  for (int y = 0; y < hsv.rows; ++y) {
    const cv::Vec3b* row = hsv.ptr<cv::Vec3b>(y);
    float* out = mask.ptr<float>(y);
    for (int x = 0; x < hsv.cols; ++x)
      if (row[x][1] < 80 && row[x][2] > bright) out[x] = 1.0f;
  }
  return mask;
}

std::optional<cv::Mat> _glyph(const std::string& name) {
  const std::string path = shield_path(name);
  {
    std::lock_guard<std::mutex> lock(glyph_mutex);
    if (auto it = GLYPH_CACHE.find(path); it != GLYPH_CACHE.end()) return it->second;
  }
  std::optional<cv::Mat> mask;
  if (auto img = duty_health::imread_unicode(common::utf8_path(path)))
    mask = _white_mask(*img);
  else
    log_missing_once(path);
  std::lock_guard<std::mutex> lock(glyph_mutex);
  GLYPH_CACHE[path] = mask;
  return mask;
}

std::vector<cv::Mat> _glyph_scaled(const std::string& name) {
  const std::string path = shield_path(name);
  {
    std::lock_guard<std::mutex> lock(glyph_mutex);
    if (auto it = GLYPH_SCALED_CACHE.find(path); it != GLYPH_SCALED_CACHE.end()) return it->second;
  }
  const auto base = _glyph(name);
  if (!base || cv::sum(*base)[0] < 10.0) return {};
  std::vector<cv::Mat> kept;
  for (double scale : GLYPH_SCALES) {
    cv::Mat m;
    if (std::abs(scale - 1.0) < 1e-06)
      m = *base;
    else
      cv::resize(*base, m, cv::Size(), scale, scale, cv::INTER_AREA);
    if (!m.empty() && cv::sum(m)[0] >= 5.0) kept.push_back(m);
  }
  std::lock_guard<std::mutex> lock(glyph_mutex);
  GLYPH_SCALED_CACHE[path] = kept;
  return kept;
}

GlyphMatch _glyph_match(const cv::Mat& mask, const std::string& name) {
  GlyphMatch best;
  if (mask.empty()) return best;
  const auto templates = _glyph_scaled(name);
  for (const cv::Mat& t : templates) {
    if (t.rows > mask.rows || t.cols > mask.cols) continue;
    cv::Mat map;
    cv::matchTemplate(mask, t, map, cv::TM_CCOEFF_NORMED);
    // NaN to 0 and the infinities to the largest finite values, as numpy's
    // nan_to_num does before the maximum is taken.
    constexpr float big = std::numeric_limits<float>::max();
    for (int y = 0; y < map.rows; ++y) {
      float* row = map.ptr<float>(y);
      for (int x = 0; x < map.cols; ++x) {
        if (std::isnan(row[x]))
          row[x] = 0.0f;
        else if (std::isinf(row[x]))
          row[x] = row[x] > 0 ? big : -big;
      }
    }
    double max_v = 0.0;
    cv::Point loc;
    cv::minMaxLoc(map, nullptr, &max_v, nullptr, &loc);
    if (max_v > best.score) best = {max_v, loc.x + t.cols / 2, loc.y + t.rows / 2};
  }
  return best;
}

std::shared_ptr<matcher::TemplateMatcher> _badge_matcher(const std::string& name) {
  const std::string path = shield_path(name);
  auto m = matcher::TemplateMatcher::shared(path, 0.8, 1.3, 7);
  if (!m->ok()) log_missing_once(path);
  return m;
}

std::shared_ptr<matcher::NormalizedTemplateMatcher> _norm_matcher(const std::string& asset_name, int ref_width,
                                                                  double scale_min, double scale_max, int scale_steps) {
  // The one assets folder the pictures of the chores are read from.
  const auto path = side_chores::template_path(asset_name);
  return matcher::NormalizedTemplateMatcher::shared(path ? common::path_utf8(*path) : std::string(), ref_width,
                                                    scale_min, scale_max, scale_steps);
}

}  // namespace autopilot
