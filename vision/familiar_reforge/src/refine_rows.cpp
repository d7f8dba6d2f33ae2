// One attribute row of the refine screen: where the rows are, whether a row
// rose or fell (colour only), and its change and value (OCR, cheapest pass
// first).

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "familiar_reforge/ocr.h"
#include "familiar_reforge/refine_screen.h"

namespace familiar_reforge {

namespace {

using detail::_cal_x;
using detail::_crop;

// The change numbers and the arrow strip together: the arrow alone is about
// 30 px wide and a small offset leaves it empty.
std::pair<double, double> sign_band_x() {
  return {_cal_x(std::min(DELTA_X.first, ARROW_X.first)), _cal_x(std::max(DELTA_X.second, ARROW_X.second))};
}

cv::Mat row_box(const cv::Mat& win_bgr, double row_y, std::pair<double, double> x) {
  const double half = ROW_HALF_H * CALIB().sy;
  return _crop(win_bgr, _cal_x(x.first), row_y - half, _cal_x(x.second), row_y + half);
}

cv::Mat enlarge(const cv::Mat& patch, int factor) {
  cv::Mat out;
  cv::resize(patch, out, cv::Size(), factor, factor, cv::INTER_CUBIC);
  return out;
}

// The sign of counted green and red pixels; `minority` lets a clearly present
// less frequent colour decide (the card background is greenish).
int sign_of_counts(int g, int r, double green_share, bool minority) {
  if (r < 4 && green_share > 0.55) return 0;
  if (std::max(g, r) < 4) return 0;
  if (minority && g > 0 && r > 0) {
    const int lo = std::min(g, r), hi = std::max(g, r);
    if (lo >= 12 && static_cast<double>(lo) / hi >= 0.12) return r <= g ? -1 : 1;
  }
  return g >= r ? 1 : -1;
}

}  // namespace

namespace detail {

int _sign_in_box(const cv::Mat& win_bgr, FracRegion b) {
  const cv::Mat patch = _crop(win_bgr, b.x1, b.y1, b.x2, b.y2);
  if (patch.empty()) return 0;
  const auto [g, r] = _hsv_counts(patch, true);
  return sign_of_counts(g, r, static_cast<double>(g) / static_cast<double>(patch.total()), false);
}

std::pair<std::optional<double>, int> _read_row_delta_fast(const cv::Mat& win_bgr, double row_y) {
  const int sign = row_sign(win_bgr, row_y);
  const cv::Mat patch = row_box(win_bgr, row_y, DELTA_X);
  if (sign == 0) {
    // No colour, yet a number there means a change the colour test missed.
    if (patch.empty()) return {0.0, 0};
    const RecResult r = ocr_rec_only(enlarge(patch, 2));
    auto v = _parse_number(r.text);
    if (v && *v > 0 && r.min_score >= REC_SCORE) return {std::nullopt, 0};
    return {0.0, 0};
  }
  if (patch.empty()) return {std::nullopt, sign};
  const RecResult r1 = ocr_rec_only(enlarge(patch, 2));
  auto v1 = _parse_number(r1.text);
  if (v1 && *v1 > 0 && r1.min_score >= REC_SCORE_STRICT) return {sign * *v1, sign};
  const RecResult r2 = ocr_rec_only(_binarize_colored_text(patch));
  auto v2 = _parse_number(r2.text);
  if (v2 && *v2 > 0 && r2.min_score >= REC_SCORE) return {sign * *v2, sign};
  return {std::nullopt, sign};
}

}  // namespace detail

std::optional<std::vector<double>> detect_row_ys(const cv::Mat& win_bgr, int expect) {
  const auto [x1, x2] = sign_band_x();
  const double y0 = detail::_cal_y(PANEL_Y.first), y1 = detail::_cal_y(PANEL_Y.second);
  const cv::Mat strip = _crop(win_bgr, x1, y0, x2, y1);
  if (strip.empty()) return std::nullopt;
  const detail::Masks m = detail::_hsv_masks(strip);
  cv::Mat any = m.green | m.red;
  cv::Mat per_row;
  cv::reduce(any / 255, per_row, 1, cv::REDUCE_SUM, CV_32S);

  const int sh = strip.rows;
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  for (int i = 0; i < sh; ++i) {
    const bool hit = per_row.at<int>(i, 0) >= 2;
    if (hit && start < 0) start = i;
    if (!hit && start >= 0) {
      runs.emplace_back(start, i - 1);
      start = -1;
    }
  }
  if (start >= 0) runs.emplace_back(start, sh - 1);
  std::erase_if(runs, [](const auto& r) { return r.second - r.first < 1; });
  if (static_cast<int>(runs.size()) != expect) return std::nullopt;
  std::vector<double> ys;
  for (const auto& [a, b] : runs) ys.push_back(y0 + (a + b) / 2.0 / sh * (y1 - y0));
  return ys;
}

int row_sign(const cv::Mat& win_bgr, double row_y) {
  const auto [x1, x2] = sign_band_x();
  const double pad = ROW_HALF_H * 1.15 * CALIB().sy;
  const cv::Mat patch = _crop(win_bgr, x1, row_y - pad, x2, row_y + pad);
  if (patch.empty()) return 0;
  const auto [g, r] = detail::_hsv_counts(patch, true);
  return sign_of_counts(g, r, static_cast<double>(g) / static_cast<double>(patch.total()), true);
}

bool has_result_deltas(const cv::Mat& win_bgr, const std::vector<double>* row_ys) {
  if (win_bgr.empty()) return false;
  std::vector<double> ys;
  if (row_ys && static_cast<int>(row_ys->size()) == PET_ROWS) {
    ys = *row_ys;
  } else {
    const auto fallback = row_ys_calibrated();
    ys.assign(fallback.begin(), fallback.end());
  }
  for (double y : ys)
    if (row_sign(win_bgr, y) != 0) return true;
  return false;
}

std::optional<double> read_row_delta(const cv::Mat& win_bgr, double row_y) {
  const int sign = row_sign(win_bgr, row_y);
  if (sign == 0) return 0.0;
  auto [fast, fast_sign] = detail::_read_row_delta_fast(win_bgr, row_y);
  (void)fast_sign;
  if (fast) return fast;
  const cv::Mat patch = row_box(win_bgr, row_y, DELTA_X);
  if (patch.empty()) return std::nullopt;
  auto val = detail::_parse_number(ocr_text(detail::_binarize_colored_text(patch)));
  if (!val) val = detail::_parse_number(ocr_text(enlarge(patch, 3)));
  if (!val) return std::nullopt;
  return sign * *val;
}

std::optional<AttrPair> read_row_value(const cv::Mat& win_bgr, double row_y, bool fast_only) {
  const cv::Mat patch = row_box(win_bgr, row_y, VALUE_X);
  if (patch.empty()) return std::nullopt;
  cv::Mat bin_img;
  {
    const RecResult r = ocr_rec_only(enlarge(patch, 2));
    if (r.min_score >= REC_SCORE)
      if (auto pair = detail::_parse_attr_pair_text(r.text)) return pair;
  }
  bin_img = detail::_binarize_white_text(patch);
  {
    const RecResult r = ocr_rec_only(bin_img);
    if (r.min_score >= REC_SCORE)
      if (auto pair = detail::_parse_attr_pair_text(r.text)) return pair;
  }
  if (fast_only) return std::nullopt;
  for (const cv::Mat& image : {enlarge(patch, 3), bin_img})
    if (auto pair = detail::_parse_attr_pair_text(ocr_text(image))) return pair;
  return std::nullopt;
}

}  // namespace familiar_reforge
