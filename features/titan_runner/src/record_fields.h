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

// A stored value as text: strings as they are, null as empty, the rest as JSON.
inline std::string as_text(const Json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

}  // namespace titan_runner::detail
