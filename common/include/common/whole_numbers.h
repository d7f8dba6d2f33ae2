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

// The decimal digits of a finite real cut toward zero, exactly ("1e20" gives
// a one and twenty zeros).
std::string whole_real_digits(double d);

// The digits of a stored value as a whole number, at any size: what
// json_int_saturated reads, with a whole number past 64 bits spelled as its
// own digits, not as the largest value; none where that reads none.
template <class Json>
std::optional<std::string> json_whole_digits(const Json& v) {
  if (v.is_number_float()) {
    const double d = v.template get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return whole_real_digits(d);
  }
  if (v.is_number_unsigned()) return std::to_string(v.template get<unsigned long long>());
  if (v.is_string()) return whole_number_digits(v.template get_ref<const std::string&>());
  if (auto n = json_int(v)) return std::to_string(*n);
  return std::nullopt;
}

// A stored value as text where the record holds a number: a whole number
// past 64 bits by its digits, anything else as python_text spells it.
template <class Json>
std::string stored_number_text(const Json& v) {
  return json_big_whole(v) ? whole_real_digits(v.template get<double>()) : python_text(v);
}

}  // namespace common
