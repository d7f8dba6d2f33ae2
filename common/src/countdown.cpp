#include "common/countdown.h"

#include <string>

#include "common/text.h"

namespace common {

namespace {

// Searched once every blank is gone, so a countdown read with stray blanks
// still reads whole.
const Regex& countdown() {
  static const Regex re(R"((?:(\d+)天)?(\d{1,3})[:：](\d{2})(?:[:：](\d{2}))?)");
  return re;
}

// The longest day count whose seconds still fit in 64 bits.
constexpr std::size_t MAX_DAY_DIGITS = 14;

}  // namespace

std::optional<long long> _queue_seconds(std::string_view text) {
  const std::string bare = remove_spaces(text);
  if (bare.empty()) return std::nullopt;
  std::optional<Match> m = countdown().search(bare);
  if (!m) return std::nullopt;
  auto num = [&](int group) { return std::stoll(ascii_digits(m->group(group))); };
  long long days = 0;
  if (m->matched(1)) {
    std::string digits = ascii_digits(m->group(1));
    std::size_t lead = digits.find_first_not_of('0');
    if (lead != std::string::npos && digits.size() - lead > MAX_DAY_DIGITS) return std::nullopt;
    days = std::stoll(digits);
  }
  long long seconds = m->matched(4) ? num(2) * 3600 + num(3) * 60 + num(4) : num(2) * 60 + num(3);
  return seconds + days * 86400;
}

}  // namespace common
