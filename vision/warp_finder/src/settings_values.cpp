#include "warp_finder/settings_values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace warp_finder {
namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Decimal text as a float reader takes it: optional sign, digits with a
// point, an exponent, or the words for infinity and not-a-number.
bool parse_real_text(const std::string& raw, double& out) {
  std::string s = lower_ascii(common::strip(raw));
  if (s.empty()) return false;
  std::string body = s;
  bool neg = false;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body = body.substr(1);
  }
  if (body == "inf" || body == "infinity") {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (body == "nan") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // Only digits, one point, one exponent: a float reader alone would take hex and words.
  bool digit = false, point = false, exp = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point && !exp) {
      point = true;
    } else if (c == 'e' && digit && !exp) {
      exp = true;
      digit = false;
      if (i + 1 < body.size() && (body[i + 1] == '+' || body[i + 1] == '-')) ++i;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  // from_chars reads the point whatever the C library's locale says; a
  // decimal-comma locale would cut strtod short at it.
  double v = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (end != body.data() + body.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Past the double's range: as far out as a float reader goes.
    const bool tiny = body.find_first_of("123456789") == std::string::npos || common::contains(body, "e-");
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

}  // namespace

double to_real(const Settings& v, const std::string& key) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    double out = 0.0;
    if (!parse_real_text(v.get_ref<const std::string&>(), out)) throw ValueError(key + " 不是数字");
    return out;
  }
  throw TypeError(key + " 须为数字");
}

long long to_whole(const Settings& v, const std::string& key) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) throw ValueError(key + " 不是有限数字");
  }
  // A whole number past the integers is still a number, held at the nearer
  // end: its range check answers it, as for any other value out of range.
  if (v.is_boolean() || v.is_number() || v.is_string()) {
    auto n = common::json_int_saturated(v);
    if (!n) throw ValueError(key + " 不是整数");
    return *n;
  }
  throw TypeError(key + " 须为整数");
}

Settings read_or(const Settings& src, const char* key, const Settings& fallback) {
  if (src.is_object()) {
    auto it = src.find(key);
    if (it != src.end()) return *it;
  }
  return fallback;
}

}  // namespace warp_finder
