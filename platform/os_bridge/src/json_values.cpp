#include "json_values.h"

#include "common/json_values.h"

namespace os_bridge::detail {

namespace {

template <class J>
std::string text_of_impl(const J& v) {
  if (v.is_string()) return v.template get<std::string>();
  return v.dump();
}

}  // namespace

std::string text_of(const nlohmann::json& v) { return text_of_impl(v); }
std::string text_of(const nlohmann::ordered_json& v) { return text_of_impl(v); }

}  // namespace os_bridge::detail
