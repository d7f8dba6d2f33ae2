#pragma once
// Beast levels.

namespace titan_muster {

// Highest beast level; levels are 1 to MAX_LEVEL.
inline constexpr int MAX_LEVEL = 8;
// Level used when a level setting is missing or unreadable.
inline constexpr int DEFAULT_LEVEL = MAX_LEVEL;

}  // namespace titan_muster
