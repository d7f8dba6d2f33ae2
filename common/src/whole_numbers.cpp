#include "common/whole_numbers.h"

#include <algorithm>

namespace common {

std::optional<long long> parse_count(std::string_view digits) {
  if (auto v = parse_int(digits)) return v;
  const std::string s = ascii_digits(digits);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::numeric_limits<long long>::max();
}

std::optional<long long> parse_signed_int_saturated(std::string_view text) {
  if (auto v = parse_signed_int(text)) return v;
  const std::string s = strip(text);
  const std::size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (s.size() <= sign || s.find_first_not_of("0123456789", sign) != std::string::npos) return std::nullopt;
  return s[0] == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
}

std::optional<std::string> whole_number_digits(std::string_view text) {
  const std::string s = strip(text);
  const bool negative = !s.empty() && s[0] == '-';
  const std::size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (s.size() <= sign || s.find_first_not_of("0123456789", sign) != std::string::npos) return std::nullopt;
  const std::size_t lead = std::min(s.find_first_not_of('0', sign), s.size() - 1);
  const std::string digits = s.substr(lead);
  return (negative && digits != "0" ? "-" : "") + digits;
}

long long plus_held(long long a, long long b) {
  constexpr long long most = std::numeric_limits<long long>::max(), least = std::numeric_limits<long long>::min();
  if (b > 0 && a > most - b) return most;
  if (b < 0 && a < least - b) return least;
  return a + b;
}

}  // namespace common
