#include "sidebar_text.h"

#include <limits>

namespace autopilot::sidebar_text {

Decimal::Decimal(std::string_view digits) {
  std::string ascii = common::ascii_digits(digits);
  const auto first = ascii.find_first_not_of('0');
  digits_ = first == std::string::npos ? "0" : ascii.substr(first);
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  if (digits_.size() != other.digits_.size()) return digits_.size() <=> other.digits_.size();
  const int c = digits_.compare(other.digits_);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::optional<long long> Decimal::value() const {
  constexpr auto max = std::numeric_limits<long long>::max();
  long long v = 0;
  for (char c : digits_) {
    const int d = c - '0';
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace autopilot::sidebar_text
