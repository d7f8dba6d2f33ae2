#pragma once
// Pure role comparisons, the role manager page reader, the role list merge
// and the profile identity decision. OCR loses brackets, digits and kingdom
// headers, so every test here is tolerant in a fixed way. Nothing here
// captures, taps or logs; any thread may call them.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "autopilot/feature_pages.h"
#include "autopilot/role_record.h"
#include "common/ocr_line.h"
#include "common/task_result.h"

namespace autopilot {

// Texts of the role manager page that OCR returns where a name is expected.
inline constexpr std::array<std::string_view, 14> _NOISE_ROLE_NAMES = {
    "建立新角色", "每个王国", "角色管理", "创建", "总战力",   "战力", "壹数",
    "点击切换",   "提示",     "大熔炉",   "火晶", "剩余次数", "礼包", "限购"};

// ---- names, powers, kingdoms -------------------------------------------------
// Each comparison takes texts or fields (an absent field reads as empty text);
// the text overloads below only pick the text form for std::string and literals.
// The name without its leading alliance tag and without white space.
std::string role_key_name(std::string_view name);
std::string role_key_name(const std::optional<std::string>& name);
bool _is_valid_role_name(std::string_view text);
bool names_match(std::string_view a, std::string_view b);
bool names_match(const std::optional<std::string>& a, const std::optional<std::string>& b);
// Two readings of one card on overlapping screens.
bool same_role(const RoleRecord& a, const RoleRecord& b);
// The power as a whole number: thousands separators dropped, "万" and "亿"
// applied, only the first number read ("168.163.350" gives 168), the integer
// part of the value however large. None for no positive number, and for one
// past every double (the integer part of an infinity cannot be taken).
std::optional<double> power_value(std::string_view text);
bool power_close(std::string_view a, std::string_view b, double tolerance = 0.2);
bool power_close(const std::optional<std::string>& a, const std::optional<std::string>& b, double tolerance = 0.2);
// An unread kingdom never conflicts.
bool kingdom_same(std::string_view a, std::string_view b);
bool kingdom_same(const std::optional<std::string>& a, const std::optional<std::string>& b);
// Which of two power readings of one role to keep (trimmed).
std::string _better_power(std::string_view old_power, std::string_view new_power);

inline std::string role_key_name(const std::string& name) { return role_key_name(std::string_view(name)); }
inline std::string role_key_name(const char* name) { return role_key_name(std::string_view(name)); }
inline bool names_match(const std::string& a, const std::string& b) {
  return names_match(std::string_view(a), std::string_view(b));
}
inline bool names_match(const char* a, const char* b) { return names_match(std::string_view(a), std::string_view(b)); }
inline bool power_close(const std::string& a, const std::string& b, double tolerance = 0.2) {
  return power_close(std::string_view(a), std::string_view(b), tolerance);
}
inline bool power_close(const char* a, const char* b, double tolerance = 0.2) {
  return power_close(std::string_view(a), std::string_view(b), tolerance);
}
inline bool kingdom_same(const std::string& a, const std::string& b) {
  return kingdom_same(std::string_view(a), std::string_view(b));
}
inline bool kingdom_same(const char* a, const char* b) {
  return kingdom_same(std::string_view(a), std::string_view(b));
}
std::string role_exception_key(const RoleRecord& role);

// ---- the role manager page -------------------------------------------------------
bool _looks_like_role_manager_page(const common::OcrLines& lines);
// The cards of one screen, top to bottom: name, kingdom (empty above the
// screen's first header), power (none without a power line), y, x.
RoleList parse_roles(const common::OcrLines& lines);

// ---- merging and lookup ------------------------------------------------------------
// One record per character, in order of first occurrence; noise names dropped.
RoleList dedupe_roles(const RoleList& roles);
// Index into `cards` of the target's card: a name match in a compatible
// kingdom, else the same-kingdom card nearest in power within the tolerance.
std::optional<std::size_t> find_role_card(const RoleTarget& target, const RoleList& cards);

// ---- identity ----------------------------------------------------------------------
// Whether the profile shows another known role of the window: its name core
// under a compatible kingdom.
bool profile_of_other_role(const RoleTarget& target, const ProfileRecord& seen);
// Whether the profile on screen is the target: (true, "account" | "name" |
// "renamed") or (false, a Chinese reason).
common::TaskResult identify_role(const RoleTarget& target, const ProfileRecord& seen);

}  // namespace autopilot
