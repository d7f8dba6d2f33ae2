#include "side_chores/login_gift.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "side_chores/value_event.h"

namespace side_chores {
namespace {

constexpr double DIFFERS = 32.0;
constexpr double COVERED = 0.45;
constexpr double FREE_X_MIN = 0.14;
constexpr double FREE_X_MAX = 0.25;

int fl(double v) { return static_cast<int>(std::floor(v)); }

float median(std::vector<float> v) {
  const std::size_t n = v.size();
  std::nth_element(v.begin(), v.begin() + static_cast<long>(n / 2), v.end());
  const float hi = v[n / 2];
  if (n % 2 == 1) return hi;
  const float lo = *std::max_element(v.begin(), v.begin() + static_cast<long>(n / 2));
  return (lo + hi) / 2.0f;
}

// Per pixel: differs from the background colour.
cv::Mat differs(const cv::Mat& bgr, const cv::Vec3f& bg) {
  cv::Mat f;
  bgr.convertTo(f, CV_32FC3);
  cv::Mat d = f - cv::Scalar(bg[0], bg[1], bg[2]);
  cv::Mat sq;
  cv::multiply(d, d, sq);
  std::vector<cv::Mat> ch;
  cv::split(sq, ch);
  cv::Mat dist;
  cv::sqrt(ch[0] + ch[1] + ch[2], dist);
  return dist > DIFFERS;
}

cv::Range rows_of(double a, double b, int h) { return cv::Range(std::max(0, fl(h * a)), std::min(h, fl(h * b))); }

}  // namespace

std::optional<common::FracPoint> find_login_gift_entry(const common::OcrLines& rows) {
  if (auto p = point(rows, LOGIN_GIFT_WORDS, LOGIN_GIFT_BOX, false)) return p;
  std::vector<common::FracPoint> hits;
  for (const auto& l : rows) {
    if (!inside(l, LOGIN_GIFT_BOX)) continue;
    const std::string c = clean(l.text);
    if (common::cp_len(c) > 6) continue;
    if (!common::contains_any(c, {"好礼", "好札"})) continue;
    if (!common::contains_any(c, {"登", "录", "陆"})) continue;
    if (common::contains_any(c, {"储值", "充值", "累充"})) continue;
    hits.push_back({l.x, l.y});
  }
  if (hits.size() == 1) return hits[0];
  return std::nullopt;
}

bool home_hud_confirmed(const common::OcrLines& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const common::OcrLine& l) { return common::contains_any(clean(l.text), HOME_HUD_ANCHORS); });
}

bool login_gift_page(const common::OcrLines& rows) {
  if (!event_page(rows)) return false;
  if (!point(rows, LOGIN_GIFT_WORDS, {0.025, 0.145, 0.42, 0.245}, false)) return false;
  return point(rows, {"免费"}, {0.04, 0.32, 0.36, 0.42}).has_value() ||
         point(rows, {"每日登录"}, {0.04, 0.24, 0.7, 0.35}, false).has_value();
}

cv::Rect login_column_px(cv::Size picture) {
  const int x1 = static_cast<int>(LOGIN_GIFT_BOX.x1 * picture.width);
  const int y1 = static_cast<int>(LOGIN_GIFT_BOX.y1 * picture.height);
  const int x2 = std::min(picture.width, static_cast<int>(LOGIN_GIFT_BOX.x2 * picture.width));
  const int y2 = std::min(picture.height, static_cast<int>(LOGIN_GIFT_BOX.y2 * picture.height));
  if (x2 <= x1 || y2 <= y1) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}

common::OcrLines login_column_to_picture(const common::OcrLines& crop_lines, cv::Size picture) {
  const cv::Rect r = login_column_px(picture);
  common::OcrLines out;
  if (r.empty()) return out;
  for (const auto& l : crop_lines) {
    out.push_back({l.text, (r.x + l.x * r.width) / picture.width, (r.y + l.y * r.height) / picture.height});
  }
  return out;
}

common::FracPoint login_gift_entry_tap(common::FracPoint entry) { return {entry.x, std::max(0.08, entry.y - 0.026)}; }

bool login_gift_same_slot(common::FracPoint p, common::FracPoint q) {
  return std::abs(p.x - q.x) < 0.05 && std::abs(p.y - q.y) < 0.04;
}

std::vector<common::FracPoint> login_gift_targets(const std::optional<common::Frame>& frame) {
  const auto scaled = resize(frame, LAYOUT);
  if (!scaled || scaled->channels() != 3) return {};
  const cv::Mat& im = *scaled;
  const int h = im.rows;
  const int w = im.cols;

  const cv::Mat bg_strip = im(cv::Range(fl(0.42 * h), fl(0.94 * h)), cv::Range(fl(0.295 * w), fl(0.355 * w)));
  if (bg_strip.empty()) return {};
  std::vector<cv::Mat> bg_ch;
  cv::split(bg_strip, bg_ch);
  cv::Vec3f bg;
  for (int c = 0; c < 3; ++c) {
    cv::Mat flat = bg_ch[static_cast<std::size_t>(c)].reshape(1, 1);
    std::vector<float> values(flat.begin<unsigned char>(), flat.end<unsigned char>());
    bg[c] = median(values);
  }
  const double bg_r = bg[2];

  const int y_top = fl(0.402 * h);
  const int y_bot = fl(0.96 * h);
  const cv::Mat col = im(cv::Range(y_top, y_bot), cv::Range(fl(0.125 * w), fl(0.26 * w)));
  if (col.empty()) return {};
  const cv::Mat col_diff = differs(col, bg);
  std::vector<std::pair<int, int>> runs;
  std::optional<int> start;
  for (int r = 0; r < col_diff.rows; ++r) {
    const double cov = static_cast<double>(cv::countNonZero(col_diff.row(r))) / col_diff.cols;
    const bool active = cov > COVERED;
    if (active && !start) start = r;
    if (!active && start) {
      runs.emplace_back(y_top + *start, y_top + r);
      start.reset();
    }
  }
  if (start) runs.emplace_back(y_top + *start, y_top + col_diff.rows);

  cv::Mat hsv;
  cv::cvtColor(im, hsv, cv::COLOR_BGR2HSV);
  const int min_h = fl(0.055 * h);
  const int max_h = fl(0.115 * h);
  const int band_x = fl(0.1 * w);
  std::vector<common::FracPoint> targets;
  for (const auto& [r0, r1] : runs) {
    const int chh = r1 - r0;
    if (chh < min_h || chh > max_h) continue;
    const double cy = ((r0 + r1) / 2.0) / h;
    const int b0 = r0 + chh / 5;
    const int b1 = r1 - chh / 5;
    if (b1 <= b0) continue;
    const cv::Mat band_diff = differs(im(cv::Range(b0, b1), cv::Range(band_x, fl(0.29 * w))), bg);
    std::vector<int> xs;
    for (int c = 0; c < band_diff.cols; ++c)
      if (static_cast<double>(cv::countNonZero(band_diff.col(c))) / band_diff.rows > COVERED) xs.push_back(c);
    if (xs.empty()) continue;
    // The qualifying columns need not touch; the gate keeps the point in the free column.
    const double cx = (band_x + (xs.front() + xs.back()) / 2.0) / w;
    if (cx < FREE_X_MIN || cx > FREE_X_MAX) continue;

    cv::Mat ring(h, w, CV_8UC1, cv::Scalar(0));
    const auto box = [&](double t, double b, double l, double r, unsigned char v) {
      const cv::Range rr = rows_of(t, b, h);
      const cv::Range cc = rows_of(l, r, w);
      if (rr.end > rr.start && cc.end > cc.start) ring(rr, cc).setTo(v);
    };
    box(cy - 0.042, cy + 0.042, cx - 0.07, cx + 0.07, 255);
    box(cy - 0.032, cy + 0.032, cx - 0.057, cx + 0.057, 0);
    box(cy - 0.044, cy - 0.012, cx + 0.03, cx + 0.072, 0);
    int total = 0;
    int bright = 0;
    for (int y = 0; y < h; ++y) {
      const unsigned char* m = ring.ptr<unsigned char>(y);
      for (int x = 0; x < w; ++x) {
        if (!m[x]) continue;
        ++total;
        const cv::Vec3b p = im.at<cv::Vec3b>(y, x);
        if (hsv.at<cv::Vec3b>(y, x)[2] >= 210 && p[2] >= 195 && p[1] >= 170) ++bright;
      }
    }
    const double rim_bright = total ? static_cast<double>(bright) / total : 0.0;
    if (rim_bright < 0.12) continue;

    const double strips[4][4] = {{cy - 0.047, cy - 0.039, cx - 0.048, cx + 0.024},
                                 {cy + 0.039, cy + 0.047, cx - 0.048, cx + 0.048},
                                 {cy - 0.026, cy + 0.026, cx - 0.082, cx - 0.067},
                                 {cy - 0.012, cy + 0.026, cx + 0.067, cx + 0.082}};
    std::vector<double> excess;
    for (const auto& s : strips) {
      const cv::Range rr = rows_of(s[0], s[1], h);
      const cv::Range cc = rows_of(s[2], s[3], w);
      if (rr.end <= rr.start || cc.end <= cc.start) continue;
      excess.push_back(cv::mean(im(rr, cc))[2] - bg_r);
    }
    if (excess.size() < 3) continue;
    std::sort(excess.begin(), excess.end());
    if (excess[1] < 20.0) continue;
    targets.push_back({cx, cy});
  }
  std::stable_sort(targets.begin(), targets.end(),
                   [](const common::FracPoint& a, const common::FracPoint& b) { return a.y < b.y; });
  return targets;
}

}  // namespace side_chores
