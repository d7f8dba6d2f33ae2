#include "common/countdown.h"

#include <string>

#include "common/text.h"

namespace common {

namespace {

// Matched on the text as read: blanks may stand around the day mark and the
// colons, but a digit run never continues into the countdown, so a level or
// count beside it cannot merge into its first number.
const Regex& countdown() {
  static const Regex re(R"((?<!\d)(?:(\d+)\s*天\s*)?(?<!\d)(\d{1,3})\s*[:：]\s*(\d{2})(?:\s*[:：]\s*(\d{2}))?)");
  return re;
}

// A day count longer than this is an OCR misread, not a countdown that fits.
constexpr std::size_t MAX_DAY_DIGITS = 9;

}  // namespace

std::optional<long long> _queue_seconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::optional<Match> m = countdown().search(text);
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
