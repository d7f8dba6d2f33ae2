#include "common/whole_numbers.h"

#include <algorithm>

#include <fmt/format.h>

namespace common {

std::optional<long long> parse_int_saturated(std::string_view text) {
  if (auto v = parse_int(text)) return v;
  const std::optional<std::string> digits = whole_number_digits(text);
  if (!digits) return std::nullopt;
  return digits->front() == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
}

long long plus_held(long long a, long long b) {
  constexpr long long most = std::numeric_limits<long long>::max(), least = std::numeric_limits<long long>::min();
  if (b > 0 && a > most - b) return most;
  if (b < 0 && a < least - b) return least;
  return a + b;
}

std::string whole_real_digits(double d) {
  const std::string out = fmt::format("{:.0f}", std::trunc(d));
  return out == "-0" ? "0" : out;
}

}  // namespace common
