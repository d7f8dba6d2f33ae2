#pragma once
// What the donation steps read off the alliance tech list.

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "autopilot/recognition.h"
#include "common/ocr_line.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace guild_chores::detail {

// The tech list's own title at the top: nothing covers the list.
inline bool tech_title(const autopilot::OcrRows& rows) {
  for (const auto& r : rows)
    if (common::contains(r.text, "联盟科技") && r.y < 0.1) return true;
  return false;
}
inline bool tech_title(const std::optional<common::OcrLines>& lines) { return tech_title(autopilot::_as_rows(lines)); }

inline constexpr common::FracPoint DETAIL_CLOSE{0.888, 0.154};

// Page swipes of a remembered list position whose drags alone (1.6 s each)
// would outlast a day: only a record edited by hand holds more, and its
// replay would keep the run dragging the list past the day it serves.
inline constexpr long long REPLAY_SWIPES_MAX = 54000;

// The page swipes to replay for a remembered `swipes`: none for a value that
// is no integer as stored (the list then stays where it is, unreset), else
// the count, at least 0 and at most REPLAY_SWIPES_MAX; true and false are 1
// and 0, and a whole number past 64 bits is a count past the bound.
inline std::optional<long long> replayed_swipes(const nlohmann::ordered_json& swipes) {
  const auto n = common::json_stored_int(swipes);
  if (!n) return std::nullopt;
  return std::clamp(*n, 0LL, REPLAY_SWIPES_MAX);
}

}  // namespace guild_chores::detail
