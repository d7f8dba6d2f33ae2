#pragma once
// Reading loosely typed members of the emulators' JSON output.

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/text.h"

namespace emu_link::detail {

// Integers as they are, fractions cut toward zero, booleans as 0 and 1,
// decimal text with optional sign and blanks; anything else gives none.
template <typename Json>
std::optional<long long> json_to_int(const Json& v) {
  if (v.is_boolean()) return v.template get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.template get<long long>();
  if (v.is_number_unsigned()) {
    auto u = v.template get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_float()) {
    double d = v.template get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (!v.is_string()) return std::nullopt;
  std::string t = common::strip(v.template get<std::string>());
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= t.size() || t.size() - i > 18) return std::nullopt;
  long long value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    value = value * 10 + (t[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace emu_link::detail
