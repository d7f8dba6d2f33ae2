#pragma once
// Text and crop helpers shared by the page readers (not public).

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/text.h"

namespace autopilot::pages {

// The text with every white-space character removed.
inline std::string compact(std::string_view s) {
  std::u32string out;
  for (char32_t c : common::to_u32(s))
    if (!common::is_space(c)) out.push_back(c);
  return common::from_u32(out);
}

// Digits (any Unicode decimal digits) as an integer; none when the text is not
// only digits or the value does not fit.
inline std::optional<long long> to_int(std::string_view digits) {
  const std::string s = common::ascii_digits(digits);
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A decimal number such as "541.5" (Unicode digits) as a double.
inline std::optional<double> to_double(std::string_view number) {
  const std::string s = common::ascii_digits(number);
  double v = 0.0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The ratio crop of a frame: rows int(t*h)..int(b*h), columns int(l*w)..int(r*w),
// ends exclusive; empty when nothing is left.
inline cv::Mat ratio_crop(const common::Frame& frame, common::FracRegion r) {
  if (frame.empty()) return {};
  const cv::Rect px = common::to_px(r, frame.size());
  if (px.empty()) return {};
  return frame(px);
}

}  // namespace autopilot::pages
