#pragma once
// What the donation steps read off the alliance tech list.

#include <optional>

#include "autopilot/recognition.h"
#include "common/ocr_line.h"
#include "common/text.h"

namespace guild_chores::detail {

// The tech list's own title at the top: nothing covers the list.
inline bool tech_title(const autopilot::OcrRows& rows) {
  for (const auto& r : rows)
    if (common::contains(r.text, "联盟科技") && r.y < 0.1) return true;
  return false;
}
inline bool tech_title(const std::optional<common::OcrLines>& lines) { return tech_title(autopilot::_as_rows(lines)); }

inline constexpr common::FracPoint DETAIL_CLOSE{0.888, 0.154};

}  // namespace guild_chores::detail
