#pragma once
// Whole numbers read from outside input (OCR digits, files a user edits)
// where a value past the type's range is a value far out of range, not an
// unreadable one: a count is then the largest count, and a caller's clamp
// takes a setting to its bound.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_values.h"
#include "common/text.h"

namespace common {

// A whole number as parse_int reads it; past the range the largest or the
// smallest value.
std::optional<long long> parse_int_saturated(std::string_view text);

// a + b held at the ends of the range, for counts that may hold the largest.
long long plus_held(long long a, long long b);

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
  if (v.is_string()) return parse_int_saturated(v.template get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace common
