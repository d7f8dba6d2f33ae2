#include "common/countdown.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/text.h"
#include "common/whole_numbers.h"

namespace common {

namespace {

// Searched once every blank is gone, so a countdown read with stray blanks
// still reads whole.
const Regex& countdown() {
  static const Regex re(R"((?:(\d+)天)?(\d{1,3})[:：](\d{2})(?:[:：](\d{2}))?)");
  return re;
}

}  // namespace

std::optional<long long> _queue_seconds(std::string_view text) {
  const std::string bare = remove_spaces(text);
  if (bare.empty()) return std::nullopt;
  std::optional<Match> m = countdown().search(bare);
  if (!m) return std::nullopt;
  auto num = [&](int group) { return std::stoll(ascii_digits(m->group(group))); };
  const long long seconds = m->matched(4) ? num(2) * 3600 + num(3) * 60 + num(4) : num(2) * 60 + num(3);
  if (!m->matched(1)) return seconds;
  // A day count past the range is a countdown past every other: the largest.
  constexpr long long most = std::numeric_limits<long long>::max();
  const long long days = parse_count(m->group(1)).value_or(most);
  if (days > (most - seconds) / 86400) return most;
  return seconds + days * 86400;
}

}  // namespace common
