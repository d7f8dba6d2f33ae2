// Number texts on both sides of the OCR call: image clean-ups that make the
// coloured change text or the white value text black on white, and parsers
// that turn OCR text into plausible magnitudes, value pairs, stone counts and
// button captions.

#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "common/whole_numbers.h"
#include "familiar_reforge/refine_reading.h"
#include "familiar_reforge/refine_screen.h"

namespace familiar_reforge::detail {

namespace {

const common::Regex& num_re() {
  static const common::Regex re(R"((\d+(?:\.\d+)?))");
  return re;
}
const common::Regex& pair_re() {
  static const common::Regex re(R"((?<![.,'`\d])(\d+(?:\.\d+)?)\s*%?\s*[/|Il\\]\s*(\d+(?:\.\d+)?))");
  return re;
}
const common::Regex& lead_zero_re() {
  static const common::Regex re(R"((?<![0-9])\.(\d+))");
  return re;
}
const common::Regex& stone_line_re() {
  static const common::Regex re(R"(^(\d{1,3}(?:[,.'`]\d{3})*|\d{1,7})\s*[/|Il\\]\s*(\d{1,3})$)");
  return re;
}
const common::Regex& stone_sep_re() {
  static const common::Regex re(R"([/|\\])");
  return re;
}
const common::Regex& thousands_re() {
  static const common::Regex re(R"(\d{1,3}(?:[,.'`]\d{3})+)");
  return re;
}

cv::Mat to_clean_image(const cv::Mat& text_mask, int factor) {
  cv::Mat canvas(text_mask.size(), CV_8UC1, cv::Scalar(255));
  canvas.setTo(0, text_mask);
  cv::Mat big, out;
  cv::resize(canvas, big, cv::Size(), factor, factor, cv::INTER_CUBIC);
  cv::cvtColor(big, out, cv::COLOR_GRAY2BGR);
  return out;
}

// Removes the separators a thousands group may be written with.
std::string drop_stone_separators(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ',' && c != '.' && c != '\'' && c != '`') out += c;
  return out;
}

}  // namespace

std::string dots_to_points(std::string_view s) {
  static const std::u32string dots = common::to_u32(DOT_CHARS);
  std::u32string u = common::to_u32(s);
  for (char32_t& c : u)
    if (dots.find(c) != std::u32string::npos) c = U'.';
  return common::from_u32(u);
}

cv::Mat _binarize_colored_text(const cv::Mat& patch) {
  const Masks m = _hsv_masks(patch);
  return to_clean_image(m.green | m.red, 4);
}

cv::Mat _binarize_white_text(const cv::Mat& patch) {
  cv::Mat hsv;
  cv::cvtColor(patch, hsv, cv::COLOR_BGR2HSV);
  cv::Mat planes[3];
  cv::split(hsv, planes);
  return to_clean_image((planes[1] <= 70) & (planes[2] >= 170), 3);
}

std::optional<double> _parse_number(std::string_view text, double limit) {
  if (text.empty()) return std::nullopt;
  std::string s = dots_to_points(common::strip(text));
  if (limit <= MAX_PLAUSIBLE_DELTA) s = lead_zero_re().sub(R"(0.\1)", s);
  s = common::replace_all(s, "%", " ");
  auto m = num_re().search(s);
  if (!m) return std::nullopt;
  auto val = common::parse_float(m->group(1));
  if (!val) return std::nullopt;
  const double mag = std::fabs(*val);
  if (mag > limit) return std::nullopt;
  return mag;
}

std::optional<AttrPair> _parse_attr_pair_text(std::string_view txt) {
  if (txt.empty()) return std::nullopt;
  const std::string s = dots_to_points(common::strip(txt));
  auto m = pair_re().search(s);
  if (!m) return std::nullopt;
  auto cur = common::parse_float(m->group(1));
  auto cap = common::parse_float(m->group(2));
  if (!cur || !cap || !_valid_attr_pair(cur, cap)) return std::nullopt;
  return AttrPair{*cur, *cap};
}

bool _valid_attr_pair(std::optional<double> cur, std::optional<double> cap) {
  if (!cur || !cap) return false;
  return *cap >= 1.0 && *cap <= 200.0 && *cur >= 0.05 && *cur <= *cap + 0.02;
}

std::optional<double> _num(std::string_view s) { return common::parse_float(dots_to_points(s)); }

bool _is_reroll(std::string_view t) {
  using common::contains;
  return (contains(t, "重新") && contains(t, "洗炼")) || contains(t, "重洗") || contains(t, "新洗炼");
}

bool _is_replace(std::string_view t) { return common::contains(t, "替换"); }

bool _is_refine(std::string_view t) {
  using common::contains;
  return contains(t, "洗炼") && !_is_reroll(t) && !contains(t, "自动") && !contains(t, "重");
}

std::optional<double> _delta_mag(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s = common::replace_all(common::replace_all(text, " ", ""), "%", "");
  s = lead_zero_re().sub(R"(0.\1)", dots_to_points(s));
  std::u32string u = common::to_u32(s);
  std::size_t i = 0;
  while (i < u.size() && (u[i] == U'+' || u[i] == U'-' || u[i] == U'\u00b1')) ++i;
  const std::string rest = common::from_u32(u.substr(i));
  auto m = num_re().search(rest);
  if (!m) return std::nullopt;
  auto v = _num(m->group(1));
  if (!v || *v > MAX_PLAUSIBLE_DELTA) return std::nullopt;
  return v;
}

std::optional<long long> _stone_line_owned(std::string_view text) {
  const std::string t = common::replace_all(text, " ", "");
  if (common::contains(t, "%")) return std::nullopt;
  auto m = stone_line_re().match(t);
  if (!m) return std::nullopt;
  // A count of more digits than an integer holds is still a count: the largest.
  return common::parse_int_saturated(drop_stone_separators(m->group(1)));
}

std::optional<long long> _stone_box_owned(std::string_view text) {
  const std::string txt = common::strip(text);
  const std::vector<std::string> parts = stone_sep_re().split(txt);
  std::string head = common::replace_all(parts.empty() ? txt : parts.front(), " ", "");
  if (thousands_re().fullmatch(head)) head = drop_stone_separators(head);
  auto m = num_re().search(head);
  if (!m) return std::nullopt;
  // Digits past a double's range read as infinity, which has no whole number.
  auto v = common::parse_float(m->group(1));
  if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
  // A count beyond the integer range is still a count: the largest.
  if (*v >= std::ldexp(1.0, 63)) return std::numeric_limits<long long>::max();
  return static_cast<long long>(std::trunc(*v));
}

}  // namespace familiar_reforge::detail
