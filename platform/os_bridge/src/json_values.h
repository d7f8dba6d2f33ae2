#pragma once
// Reading loosely typed values (window-server entries, mumutool output) the
// way the rest of the layer expects: members. Numbers are common::json_int,
// text forms common::python_text, whether a value is set at all
// common::json_truthy.

#include <nlohmann/json.hpp>

#include "common/json_values.h"

namespace os_bridge::detail {

// Member of an object, or null when absent (or when v is no object).
template <class J>
const J& member(const J& v, const char* key) {
  static const J null_value;
  if (!v.is_object()) return null_value;
  auto it = v.find(key);
  return it == v.end() ? null_value : *it;
}

}  // namespace os_bridge::detail
