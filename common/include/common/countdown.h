#pragma once
// Countdown texts as the game shows them (1天02:03:04, 12:34) in seconds.

#include <optional>
#include <string_view>

namespace common {

// Seconds of the first countdown in `text`: days before "天", then h:mm:ss or
// m:ss with ASCII or full-width colons, blanks allowed around "天" and the
// colons. The countdown's first number stands alone: a digit right before it
// makes it no countdown. None when the text holds none; an absent text is the
// empty text.
std::optional<long long> _queue_seconds(std::string_view text);

}  // namespace common
