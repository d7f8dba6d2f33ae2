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

// Whether a stored real is a whole number past 64 bits: the JSON library
// holds 18446744073709551616 and -9223372036854775809 as reals, as it holds
// every real at or past 2^64 or at or below -2^63, and each is a whole number.
template <class Json>
bool json_big_whole(const Json& v) {
  if (!v.is_number_float()) return false;
  const double d = v.template get<double>();
  return std::isfinite(d) && (d >= 18446744073709551616.0 || d <= -9223372036854775808.0);
}

// A stored value that is an integer as the record holds it, for a field read
// only when it is one: a whole number, true and false as 1 and 0, and a whole
// number past 64 bits as the largest or the smallest value; none for a
// fraction (3.0 among them), a text or anything else.
template <class Json>
std::optional<long long> json_stored_int(const Json& v) {
  constexpr long long most = std::numeric_limits<long long>::max(), least = std::numeric_limits<long long>::min();
  if (v.is_boolean()) return v.template get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) {
    const auto u = v.template get<unsigned long long>();
    return u > static_cast<unsigned long long>(most) ? most : static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.template get<long long>();
  if (json_big_whole(v)) return v.template get<double>() > 0 ? most : least;
  return std::nullopt;
}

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
