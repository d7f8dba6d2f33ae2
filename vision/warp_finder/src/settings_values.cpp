#include "warp_finder/settings_values.h"

#include <cmath>
#include <limits>

#include "common/json_values.h"
#include "common/whole_numbers.h"

namespace warp_finder {

double to_real(const Settings& v, const std::string& key) {
  if (const std::optional<double> out = common::json_float(v)) return *out;
  if (v.is_string()) throw ValueError(key + " 不是数字");
  throw TypeError(key + " 须为数字");
}

long long to_whole(const Settings& v, const std::string& key) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) throw ValueError(key + " 不是有限数字");
  }
  // A whole number past the integers is still a number, held at the nearer
  // end: its range check answers it, as for any other value out of range.
  if (v.is_boolean() || v.is_number() || v.is_string()) {
    auto n = common::json_int_saturated(v);
    if (!n) throw ValueError(key + " 不是整数");
    return *n;
  }
  throw TypeError(key + " 须为整数");
}

Settings read_or(const Settings& src, const char* key, const Settings& fallback) {
  if (src.is_object()) {
    auto it = src.find(key);
    if (it != src.end()) return *it;
  }
  return fallback;
}

}  // namespace warp_finder
