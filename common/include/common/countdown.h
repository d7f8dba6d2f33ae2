#pragma once
// Countdown texts as the game shows them (1天02:03:04, 12:34) in seconds.

#include <optional>
#include <string_view>

namespace common {

// Seconds of the first countdown in `text`: days before "天", then h:mm:ss or
// m:ss with ASCII or full-width colons; blanks go first, so they may stand
// anywhere ("1234:56" reads 234:56). None when the text holds none, or when
// its day count makes the seconds pass the 64-bit range; an absent text is
// the empty text.
std::optional<long long> _queue_seconds(std::string_view text);

}  // namespace common
