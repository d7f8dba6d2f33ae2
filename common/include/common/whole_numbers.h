#pragma once
// Whole numbers read from outside input (OCR digits, files a user edits)
// where a value past the type's range is a value far out of range, not an
// unreadable one: a count is then the largest count, and a caller's clamp
// takes a setting to its bound.

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_values.h"
#include "common/text.h"

namespace common {

// A text of decimal digits only (Unicode digits by their value) as a count;
// none when it holds anything else, the largest value when it is too long.
std::optional<long long> parse_count(std::string_view digits);

// As json_int, but a whole number past the range (digits too many for the
// type, a finite number beyond it) is the largest or the smallest value.
template <class Json>
std::optional<long long> json_int_saturated(const Json& v) {
  if (auto n = json_int(v)) return n;
  constexpr long long most = std::numeric_limits<long long>::max(), least = std::numeric_limits<long long>::min();
  if (v.is_number_unsigned()) return most;
  if (v.is_number_float()) {
    const double d = v.template get<double>();
    if (std::isfinite(d)) return d > 0 ? most : least;
  }
  if (v.is_string()) {
    const std::string s = strip(v.template get_ref<const std::string&>());
    const std::size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (s.size() > sign && s.find_first_not_of("0123456789", sign) == std::string::npos)
      return s[0] == '-' ? least : most;
  }
  return std::nullopt;
}

}  // namespace common
