// The one calibration of the refine layout, ratio crops and the green and red
// colour masks every rise/fall decision rests on.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "common/json_values.h"
#include "common/text.h"
#include "familiar_reforge/refine_screen.h"

namespace familiar_reforge {

namespace {

// Written once while the settings load, read by every reader thread: atomics
// make a late write safe instead of a data race.
struct LiveCalibration {
  std::atomic<double> dx{0.0}, dy{0.0}, sx{1.0}, sy{1.0};
};
LiveCalibration& live() {
  static LiveCalibration c;
  return c;
}

}  // namespace

const std::vector<std::pair<int, std::string>>& DLG_NAMES() {
  static const std::vector<std::pair<int, std::string>> names{
      {DLG_REPLACE, "替换确认(总属性降低)"},
      {DLG_REROLL, "洗炼确认(总属性有提升，是否重新洗炼)"},
      {DLG_UNKNOWN, "确认弹窗(文字没读清)"},
  };
  return names;
}

std::string dialog_name(int kind) {
  for (const auto& [k, name] : DLG_NAMES())
    if (k == kind) return name;
  return {};
}

Calibration CALIB() {
  const LiveCalibration& c = live();
  return {c.dx.load(std::memory_order_relaxed), c.dy.load(std::memory_order_relaxed),
          c.sx.load(std::memory_order_relaxed), c.sy.load(std::memory_order_relaxed)};
}

Calibration apply_calibration(const nlohmann::ordered_json& calib) {
  Calibration c;
  if (calib.is_object()) {
    const std::pair<const char*, double*> keys[] = {{"dx", &c.dx}, {"dy", &c.dy}, {"sx", &c.sx}, {"sy", &c.sy}};
    for (const auto& [key, slot] : keys) {
      auto it = calib.find(key);
      if (it == calib.end()) continue;
      if (auto v = common::json_float(*it)) *slot = *v;
    }
  }
  LiveCalibration& l = live();
  l.dx.store(c.dx);
  l.dy.store(c.dy);
  l.sx.store(c.sx);
  l.sy.store(c.sy);
  return c;
}

Calibration apply_calibration() { return apply_calibration(nlohmann::ordered_json()); }

nlohmann::ordered_json calibration_json(const Calibration& c) {
  return nlohmann::ordered_json{{"dx", c.dx}, {"dy", c.dy}, {"sx", c.sx}, {"sy", c.sy}};
}

std::array<double, PET_ROWS> row_ys_calibrated() {
  std::array<double, PET_ROWS> out{};
  for (int i = 0; i < PET_ROWS; ++i) out[i] = detail::_cal_y(FALLBACK_ROW_YS[i]);
  return out;
}

TapPoints buttons_calibrated() {
  auto cal = [](FracPoint p) { return FracPoint{detail::_cal_x(p.x), detail::_cal_y(p.y)}; };
  return {cal(BTN_REFINE), cal(BTN_REROLL),     cal(BTN_REPLACE),
          cal(BTN_DLG_OK), cal(BTN_DLG_CANCEL), cal(BTN_DLG_NO_REMIND)};
}

namespace detail {

double _cal_x(double x) {
  const Calibration c = CALIB();
  return 0.5 + (x - 0.5) * c.sx + c.dx;
}

double _cal_y(double y) {
  const Calibration c = CALIB();
  return 0.5 + (y - 0.5) * c.sy + c.dy;
}

cv::Rect _crop_rect(cv::Size size, double x1, double y1, double x2, double y2) {
  const int iw = size.width, ih = size.height;
  if (iw <= 0 || ih <= 0) return {};
  // Ratios far outside the frame (or not numbers) would overflow the cast.
  auto near = [](double v) -> long long {
    if (!std::isfinite(v)) return v > 0 ? (1LL << 40) : -(1LL << 40);
    v = std::clamp(v, -1e12, 1e12);
    return common::round_half_even_int(v);
  };
  auto clampll = [](long long v, long long lo, long long hi) { return std::max(lo, std::min(hi, v)); };
  const long long px1 = clampll(near(x1 * iw), 0, iw - 1);
  const long long px2 = clampll(near(x2 * iw), 0, iw);
  const long long py1 = clampll(near(y1 * ih), 0, ih - 1);
  const long long py2 = clampll(near(y2 * ih), 0, ih);
  if (px2 - px1 < 2 || py2 - py1 < 2) return {};
  return cv::Rect(static_cast<int>(px1), static_cast<int>(py1), static_cast<int>(px2 - px1),
                  static_cast<int>(py2 - py1));
}

cv::Mat _crop(const cv::Mat& img, double x1, double y1, double x2, double y2) {
  if (img.empty() || img.dims < 2) return {};
  const cv::Rect r = _crop_rect(img.size(), x1, y1, x2, y2);
  if (r.empty()) return {};
  return img(r);
}

namespace {

// The q-th percentile of 8-bit values, interpolated linearly between
// neighbouring order statistics; counted in a histogram, not sorted, as it
// runs on every frame.
double percentile(const std::array<int, 256>& hist, int n, double q) {
  const double p = q / 100.0 * static_cast<double>(n - 1);
  const auto lo = static_cast<int>(std::floor(p));
  const double frac = p - lo;
  auto value_at = [&](int k) {
    int seen = 0;
    for (int v = 0; v < 256; ++v) {
      seen += hist[static_cast<std::size_t>(v)];
      if (seen > k) return static_cast<double>(v);
    }
    return 255.0;
  };
  const double a = value_at(lo);
  const double b = lo + 1 < n ? value_at(lo + 1) : a;
  return a + frac * (b - a);
}

}  // namespace

namespace {

// The patch in HSV and its saturation floor: with `adaptive` the 88th
// percentile of the patch's own saturation, never below S_MIN; `strict` when
// that floor does not stand above the median (then it must be exceeded).
struct HsvFloor {
  cv::Mat hsv;
  double s_min = S_MIN;
  bool strict = false;
};

HsvFloor hsv_floor(const cv::Mat& bgr, bool adaptive) {
  HsvFloor f;
  cv::cvtColor(bgr, f.hsv, cv::COLOR_BGR2HSV);
  if (adaptive && static_cast<long long>(bgr.rows) * bgr.cols >= 20) {
    std::array<int, 256> hist{};
    for (int r = 0; r < f.hsv.rows; ++r) {
      const auto* px = f.hsv.ptr<cv::Vec3b>(r);
      for (int c = 0; c < f.hsv.cols; ++c) ++hist[px[c][1]];
    }
    const int n = static_cast<int>(f.hsv.total());
    const double p50 = percentile(hist, n, 50.0);
    const double p88 = percentile(hist, n, 88.0);
    f.s_min = std::max(static_cast<double>(S_MIN), p88);
    f.strict = f.s_min <= p50 + 1.0;
  }
  return f;
}

}  // namespace

Masks _hsv_masks(const cv::Mat& bgr, bool adaptive) {
  const HsvFloor f = hsv_floor(bgr, adaptive);
  cv::Mat planes[3];
  cv::split(f.hsv, planes);
  const cv::Mat& h = planes[0];
  const cv::Mat& s = planes[1];
  const cv::Mat& v = planes[2];
  // S > s_min or S >= s_min on integers, with s_min possibly fractional.
  cv::Mat sat_ok;
  if (f.strict)
    cv::compare(s, f.s_min, sat_ok, cv::CMP_GT);
  else
    cv::compare(s, f.s_min, sat_ok, cv::CMP_GE);
  cv::Mat vivid = sat_ok & (v >= V_MIN);

  Masks m;
  m.green = vivid & (h >= GREEN_HUE.first) & (h <= GREEN_HUE.second);
  cv::Mat red_hue =
      ((h >= RED_HUE_LO.first) & (h <= RED_HUE_LO.second)) | ((h >= RED_HUE_HI.first) & (h <= RED_HUE_HI.second));
  m.red = vivid & red_hue;
  return m;
}

// The masks' pixel counts in one pass, without the masks: the per-frame
// result test samples every row and must stay well under a millisecond.
MaskCounts _hsv_counts(const cv::Mat& bgr, bool adaptive) {
  const HsvFloor f = hsv_floor(bgr, adaptive);
  // The same integer floor as the masks' compare against a fractional s_min.
  const int floor_s = f.strict ? static_cast<int>(std::floor(f.s_min)) + 1 : static_cast<int>(std::ceil(f.s_min));
  MaskCounts n;
  for (int r = 0; r < f.hsv.rows; ++r) {
    const auto* px = f.hsv.ptr<cv::Vec3b>(r);
    for (int c = 0; c < f.hsv.cols; ++c) {
      const int h = px[c][0], sat = px[c][1], v = px[c][2];
      if (sat < floor_s || v < V_MIN) continue;
      if (h >= GREEN_HUE.first && h <= GREEN_HUE.second)
        ++n.green;
      else if ((h >= RED_HUE_LO.first && h <= RED_HUE_LO.second) || (h >= RED_HUE_HI.first && h <= RED_HUE_HI.second))
        ++n.red;
    }
  }
  return n;
}

}  // namespace detail

}  // namespace familiar_reforge
