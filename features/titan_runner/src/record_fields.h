#pragma once
// Reading loosely typed fields of stored account and settings records.
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_values.h"

namespace titan_runner::detail {

using Json = nlohmann::json;

// The member, or null when the record is no object or lacks it.
inline const Json& field(const Json& record, const char* name) {
  static const Json none;
  if (!record.is_object()) return none;
  const auto it = record.find(name);
  return it == record.end() ? none : *it;
}

// The entry's app package as text; one that is missing, none or otherwise
// false is no package ("").
inline std::string package_of(const Json& entry) {
  const Json& p = field(entry, "package");
  return common::json_truthy(p) ? common::python_text(p) : std::string();
}

}  // namespace titan_runner::detail
