#pragma once
// Text tests shared by the screen recognisers (not public).

#include <string>
#include <string_view>

#include "common/text.h"

namespace autopilot::screen_text {

// The text with every white-space character removed.
inline std::string compact(std::string_view s) {
  std::u32string out;
  for (char32_t c : common::to_u32(s))
    if (!common::is_space(c)) out.push_back(c);
  return common::from_u32(out);
}

template <typename Words>
bool contains_any(std::string_view text, const Words& words) {
  for (std::string_view w : words)
    if (common::contains(text, w)) return true;
  return false;
}

}  // namespace autopilot::screen_text
