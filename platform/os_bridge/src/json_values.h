#pragma once
// Reading loosely typed values (window-server entries, mumutool output) the
// way the rest of the layer expects: falsy values, integer and text forms.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace os_bridge::detail {

// Null, false, 0, "", [] and {} are not set.
template <class J>
bool is_set(const J& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.template get<bool>();
  if (v.is_number_integer()) return v.template get<long long>() != 0;
  if (v.is_number_unsigned()) return v.template get<unsigned long long>() != 0;
  if (v.is_number_float()) return v.template get<double>() != 0.0;
  if (v.is_string()) return !v.template get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return false;
}

// Integers as they are, fractions cut toward zero, booleans 1 and 0, decimal
// strings with optional sign and white space; none for everything else.
std::optional<long long> int_of(const nlohmann::json& v);
std::optional<long long> int_of(const nlohmann::ordered_json& v);
// A decimal integer with optional sign and surrounding white space.
std::optional<long long> parse_int(const std::string& text);
// Strings as they are, other values in their JSON text.
std::string text_of(const nlohmann::json& v);
std::string text_of(const nlohmann::ordered_json& v);

// Member of an object, or null when absent (or when v is no object).
template <class J>
const J& member(const J& v, const char* key) {
  static const J null_value;
  if (!v.is_object()) return null_value;
  auto it = v.find(key);
  return it == v.end() ? null_value : *it;
}

}  // namespace os_bridge::detail
