#pragma once
// Beast levels, the key of one account's own beast settings and the rallies
// the daily task list still asks for.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace titan_muster {

// Highest beast level; levels are 1 to MAX_LEVEL.
inline constexpr int MAX_LEVEL = 8;
// Level used when a level setting is missing or unreadable.
inline constexpr int DEFAULT_LEVEL = MAX_LEVEL;
// Seconds, beyond the step wait, that a search waits for the beast popup.
inline constexpr double NO_BEAST_WAIT = 3.0;
// Seconds a level without a beast is left alone.
inline constexpr int NO_BEAST_COOLDOWN = 600;

// A bad level text or list; the message is for the user.
class LevelError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A whole number (fractions cut, full-width digits read) held to 1..MAX_LEVEL;
// `fallback` unchanged when the value is no whole number.
int clamp_level(const nlohmann::json& value, int fallback = DEFAULT_LEVEL);
// Distinct levels in the given order, from a list (taken item by item) or a
// text split at blanks, commas, "、", "/" and semicolons. Throws LevelError.
std::vector<int> parse_levels(const nlohmann::json& text);
// The main level, then each fallback level not yet listed. Throws LevelError.
std::vector<int> level_order(const nlohmann::json& params);
// title [@package when in an app slot] [#kingdom:name when the role has a name].
std::string profile_key(const nlohmann::json& account);
// A daily task name that asks for beast rallies; OCR may split "巨兽" with
// blanks, so they are dropped before the test.
bool names_beast(std::string_view name);
// Rallies the first beast entry of the daily list still asks for; none when
// the list has no beast entry.
std::optional<int> daily_beast_remaining(const nlohmann::json& items);

}  // namespace titan_muster
