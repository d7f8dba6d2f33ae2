#pragma once
// Reading loosely typed values (window-server entries, mumutool output) the
// way the rest of the layer expects: integer and text forms, members. Whether
// a value is set at all is common::json_truthy.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_values.h"

namespace os_bridge::detail {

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
