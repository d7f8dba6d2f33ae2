#include "common/whole_numbers.h"

namespace common {

std::optional<long long> parse_count(std::string_view digits) {
  if (auto v = parse_int(digits)) return v;
  const std::string s = ascii_digits(digits);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::numeric_limits<long long>::max();
}

}  // namespace common
