#include "common/countdown.h"

#include <limits>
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

}  // namespace

std::optional<long long> _queue_seconds(std::string_view text) {
  const std::string bare = remove_spaces(text);
  if (bare.empty()) return std::nullopt;
  std::optional<Match> m = countdown().search(bare);
  if (!m) return std::nullopt;
  // The pattern's hours, minutes and seconds have three digits at most.
  auto num = [&](int group) { return *parse_int(m->group(group)); };
  const long long seconds = m->matched(4) ? num(2) * 3600 + num(3) * 60 + num(4) : num(2) * 60 + num(3);
  if (!m->matched(1)) return seconds;
  // A day count whose seconds do not fit in 64 bits is no countdown.
  const std::optional<long long> days = parse_int(m->group(1));
  if (!days || *days > (std::numeric_limits<long long>::max() - seconds) / 86400) return std::nullopt;
  return seconds + *days * 86400;
}

}  // namespace common
