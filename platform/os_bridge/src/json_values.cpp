#include "json_values.h"

#include <cmath>
#include <limits>

#include "common/text.h"

namespace os_bridge::detail {

namespace {

std::optional<long long> parse_decimal(const std::string& raw) {
  std::string s = common::strip(raw);
  if (s.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return std::nullopt;
  long long value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (std::numeric_limits<long long>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

template <class J>
std::optional<long long> int_of_impl(const J& v) {
  if (v.is_boolean()) return v.template get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.template get<long long>();
  if (v.is_number_unsigned()) {
    auto u = v.template get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_float()) {
    double d = v.template get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) return parse_decimal(v.template get_ref<const std::string&>());
  return std::nullopt;
}

template <class J>
std::string text_of_impl(const J& v) {
  if (v.is_string()) return v.template get<std::string>();
  return v.dump();
}

}  // namespace

std::optional<long long> parse_int(const std::string& text) { return parse_decimal(text); }
std::optional<long long> int_of(const nlohmann::json& v) { return int_of_impl(v); }
std::optional<long long> int_of(const nlohmann::ordered_json& v) { return int_of_impl(v); }
std::string text_of(const nlohmann::json& v) { return text_of_impl(v); }
std::string text_of(const nlohmann::ordered_json& v) { return text_of_impl(v); }

}  // namespace os_bridge::detail
