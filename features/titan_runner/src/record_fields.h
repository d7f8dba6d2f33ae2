#pragma once
// Reading loosely typed fields of stored account and settings records.
#include <string>

#include <nlohmann/json.hpp>

namespace titan_runner::detail {

using Json = nlohmann::json;

// The member, or null when the record is no object or lacks it.
inline const Json& field(const Json& record, const char* name) {
  static const Json none;
  if (!record.is_object()) return none;
  const auto it = record.find(name);
  return it == record.end() ? none : *it;
}

}  // namespace titan_runner::detail
