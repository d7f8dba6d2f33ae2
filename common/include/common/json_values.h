#pragma once
// Reading loosely typed values out of stored files and outside tools' JSON
// (emulator managers, the macOS window server), where an integer may come as
// a number, a fraction, a boolean or decimal text.

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/text.h"

namespace common {

// A value's truth as the emulator tools mean it: null, false, 0, "", [] and {}
// are not set.
template <class Json>
bool json_truthy(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.template get<bool>();
  if (v.is_number_integer()) return v.template get<long long>() != 0;
  if (v.is_number_unsigned()) return v.template get<unsigned long long>() != 0;
  if (v.is_number_float()) return v.template get<double>() != 0.0;
  if (v.is_string()) return !v.template get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return false;
}

// A stored value as a whole number: integers as they are, fractions cut
// toward zero, true and false as 1 and 0, text as parse_int reads it; none
// for anything else or a value that does not fit.
template <class Json>
std::optional<long long> json_int(const Json& v) {
  if (v.is_boolean()) return v.template get<bool>() ? 1 : 0;
  // is_number_integer() holds for unsigned values too, and reading one above
  // the signed range as long long wraps it negative.
  if (v.is_number_unsigned()) {
    auto u = v.template get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.template get<long long>();
  if (v.is_number_float()) {
    double d = v.template get<double>();
    // 2^63 and beyond do not fit; -2^63 does.
    constexpr double limit = 9223372036854775808.0;
    d = std::trunc(d);
    if (!(d >= -limit && d < limit)) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (v.is_string()) return parse_int(v.template get_ref<const std::string&>());
  return std::nullopt;
}

// A stored value as a real number: numbers as they are, true and false as 1
// and 0, text as parse_float reads it; none for anything else.
template <class Json>
std::optional<double> json_float(const Json& v) {
  if (v.is_boolean()) return v.template get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.template get<double>();
  if (v.is_string()) return parse_float(v.template get_ref<const std::string&>());
  return std::nullopt;
}

// A stored value as text, spelled as Python's str() spells it: a text as it
// is, "None", "True" and "False", a real number with its point ("1.0"), lists
// and maps with their items quoted as repr quotes them ("['a', 1]",
// "{'k': True}").
template <class Json>
std::string python_text(const Json& v, bool nested = false) {
  if (v.is_string()) {
    const std::string& t = v.template get_ref<const std::string&>();
    return nested ? python_repr(t) : t;
  }
  if (v.is_null()) return "None";
  if (v.is_boolean()) return v.template get<bool>() ? "True" : "False";
  if (v.is_number_float()) return python_float_text(v.template get<double>());
  if (v.is_array() || v.is_object()) {
    std::string out(1, v.is_array() ? '[' : '{');
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      if (v.is_object()) out += python_repr(it.key()) + ": ";
      out += python_text(it.value(), true);
    }
    out += v.is_array() ? ']' : '}';
    return out;
  }
  return v.dump();
}

// The number at `key` of an object; none when either is missing.
template <class Json>
std::optional<double> number_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->template get<double>();
}

}  // namespace common
