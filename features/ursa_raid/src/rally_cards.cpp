#include "ursa_raid/rally_cards.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/text.h"

namespace ursa_raid {

namespace {

const common::Regex& countdown_re() {
  static const common::Regex re(R"((?:(\d{1,2})[:：])?(\d{1,2})[:：](\d{2}))");
  return re;
}
const common::Regex& tag_re() {
  static const common::Regex re(R"([\[\(【（［]\s*[0-9A-Za-z]{1,5}\s*[\]\)】）］])");
  return re;
}
const common::Regex& lost_bracket_re() {
  static const common::Regex re(R"(\d{2,5}[\]\)】）］])");
  return re;
}
const common::Regex& junk_tag_re() {
  static const common::Regex re(R"(^[^一-鿿A-Za-z0-9]*\d{2,5}[\]\)】）］])");
  return re;
}
const common::Regex& no_letters_re() {
  static const common::Regex re(R"([\d\W_]+)");
  return re;
}

std::string strip_brackets(const std::string& s) {
  static const std::u32string set = U"[]【】()（）";
  std::u32string u = common::to_u32(s);
  std::size_t b = 0, e = u.size();
  while (b < e && set.find(u[b]) != std::u32string::npos) ++b;
  while (e > b && set.find(u[e - 1]) != std::u32string::npos) --e;
  return common::from_u32(std::u32string_view(u).substr(b, e - b));
}

}  // namespace

std::vector<FracPoint> plus_centers(const std::optional<Frame>& frame) {
  if (!frame || frame->empty() || frame->type() != CV_8UC3) return {};
  const int h = frame->rows, w = frame->cols;
  const int sx = static_cast<int>(std::floor(0.78 * w));
  const int y0 = static_cast<int>(std::floor(0.1 * h)), y1 = static_cast<int>(std::floor(0.92 * h));
  if (sx >= w || y1 <= y0) return {};
  cv::Mat hsv, mask;
  cv::cvtColor((*frame)(cv::Rect(sx, y0, w - sx, y1 - y0)), hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(40, 80, 90), cv::Scalar(90, 255, 255), mask);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  const double min_area = 200.0 * std::pow(w / 405.0, 2);
  struct Entry {
    double fx, fy, area;
  };
  std::vector<Entry> kept;
  for (const auto& c : contours) {
    const double area = cv::contourArea(c);
    const cv::Rect box = cv::boundingRect(c);
    if (area < min_area || box.height == 0) continue;
    const double ratio = static_cast<double>(box.width) / box.height;
    if (ratio < 0.6 || ratio > 1.6) continue;
    const cv::Moments m = cv::moments(c);
    if (m.m00 == 0) continue;
    kept.push_back({(m.m10 / m.m00 + sx) / w, (m.m01 / m.m00 + 0.1 * h) / h, area});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.fy < b.fy; });
  std::vector<Entry> merged;
  for (const auto& e : kept) {
    if (!merged.empty() && e.fy - merged.back().fy < 0.06) {
      if (e.area > merged.back().area) merged.back() = e;
    } else {
      merged.push_back(e);
    }
  }
  std::vector<FracPoint> out;
  for (const auto& e : merged) out.push_back({e.fx, e.fy});
  return out;
}

FracRegion card_header_box(FracPoint plus, std::optional<FracPoint> prev_plus) {
  double top = plus.y - 0.2;
  if (prev_plus) top = std::max(top, prev_plus->y + 0.05);
  return {0.3, std::max(0.0, top), 1.0, std::max(0.0, plus.y - 0.035)};
}

std::optional<long long> countdown_seconds(const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    const auto m = countdown_re().search(common::remove_spaces(t));
    if (!m) continue;
    const auto sec = common::parse_int(m->group(3));
    if (!sec || *sec >= 60) continue;
    const long long hours = m->matched(1) ? common::parse_int(m->group(1)).value_or(0) : 0;
    const long long minutes = common::parse_int(m->group(2)).value_or(0);
    return hours * 3600 + minutes * 60 + *sec;
  }
  return std::nullopt;
}

std::string _key(const std::optional<std::string>& name) {
  std::string s = common::remove_spaces(name.value_or(""));
  if (const auto m = tag_re().search(s))
    s = common::cp_slice(s, m->end());
  else
    s = junk_tag_re().sub("", s, 1);
  return strip_brackets(s);
}

std::optional<std::string> car_leader(const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    const std::string s = common::remove_spaces(t);
    if (!tag_re().contains(s) && !lost_bracket_re().contains(s)) continue;
    std::string name = _key(s);
    if (!name.empty() && !no_letters_re().fullmatch(name)) return name;
  }
  return std::nullopt;
}

double list_diff(const std::optional<Frame>& a, const std::optional<Frame>& b) {
  if (!a || !b || a->size() != b->size() || a->type() != b->type() || a->empty() || a->depth() != CV_8U) return 255.0;
  const int h = a->rows, w = a->cols, ch = a->channels();
  const int r0 = static_cast<int>(std::floor(0.12 * h)), r1 = static_cast<int>(std::floor(0.9 * h));
  double sum = 0;
  long n = 0;
  for (int r = r0; r < r1; r += 4) {
    const auto* pa = a->ptr<unsigned char>(r);
    const auto* pb = b->ptr<unsigned char>(r);
    for (int c = 0; c < w; c += 4)
      for (int k = 0; k < ch; ++k) {
        sum += std::abs(static_cast<int>(pa[c * ch + k]) - static_cast<int>(pb[c * ch + k]));
        ++n;
      }
  }
  // No sampled row: never counts as a still list.
  return n ? sum / n : 255.0;
}

}  // namespace ursa_raid
