#pragma once
// Repairs of the patterned OCR errors of the queue sidebar: Chinese entry
// names one or two characters off, full-width commas and a 0 read as "U".
// Pure; lengths and distances count code points, not bytes.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace duty_health {

// Sidebar entry names the hosting chores read, in matching order.
inline constexpr std::array<std::string_view, 10> KNOWN_QUEUE_NAMES = {
    "生命之树", "生命结晶收集", "晨曦回礼", "游历补给领取", "游历补给",
    "英雄招募", "我的奖励",     "联盟捐献", "免费招募",     "丰盛的招待",
};

// Levenshtein distance with unit costs over code points (no transposition).
int edit_distance(std::string_view a, std::string_view b);

// The one known name nearest to `name` with its white space removed, when it
// is within 1 edit (up to 4 characters) or 2 edits (5 or more) and not tied;
// otherwise `name` unchanged. Throws std::invalid_argument for an empty list.
std::string correct_name(std::string_view name, std::span<const std::string_view> known = KNOWN_QUEUE_NAMES);
inline std::string correct_name(const std::string& name, std::span<const std::string_view> known = KNOWN_QUEUE_NAMES) {
  return correct_name(std::string_view(name), known);
}
inline std::string correct_name(const char* name, std::span<const std::string_view> known = KNOWN_QUEUE_NAMES) {
  return correct_name(std::string_view(name), known);
}
// No name stays no name.
std::optional<std::string> correct_name(const std::optional<std::string>& name,
                                        std::span<const std::string_view> known = KNOWN_QUEUE_NAMES);

// True when the text holds a basic-block CJK ideograph (U+4E00 to U+9FFF).
bool has_cjk(std::string_view text);
inline bool has_cjk(const std::string& text) { return has_cjk(std::string_view(text)); }
inline bool has_cjk(const char* text) { return has_cjk(std::string_view(text)); }
inline bool has_cjk(const std::optional<std::string>& text) { return text && has_cjk(std::string_view(*text)); }

// For texts without Chinese: "，" becomes "," and a "U" next to a digit or ":"
// becomes "0". Texts with Chinese come back unchanged.
std::string fix_digits(std::string_view text);

}  // namespace duty_health
