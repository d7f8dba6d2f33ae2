#include "autopilot/entry_rules.h"

#include <algorithm>

#include "autopilot/session.h"
#include "common/text.h"

namespace autopilot {

namespace {

constexpr std::array<std::string_view, 7> ARENA_WORDS = {"钻石购买", "钻石",   "购买次数", "已用完",
                                                         "已完成",   "未开启", "解锁"};

bool any_equal(const std::vector<std::string>& names, std::string_view word) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n == word; });
}

template <std::size_t N>
bool any_in_table(const std::vector<std::string>& names, const std::array<std::string_view, N>& table) {
  for (const auto& n : names)
    if (std::find(table.begin(), table.end(), n) != table.end()) return true;
  return false;
}

bool holds_any(const std::string& s, const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return common::contains(s, w); });
}

}  // namespace

std::string compact_text(const std::string& text) {
  static const common::Regex ws("\\s+");
  return ws.sub("", text);
}

bool is_hide_completed_row(const std::string& compact) { return common::contains(compact, HIDE_COMPLETED_LABEL); }

std::vector<std::string> preferred_tabs(const std::vector<std::string>& names,
                                        const std::optional<std::vector<std::string>>& tab) {
  if (tab) return *tab;
  if (any_in_table(names, TOWN_SIDEBAR_ENTRIES)) return {"town"};
  if (any_in_table(names, DAILY_SIDEBAR_ENTRIES)) return {"daily"};
  return {"daily", "town"};
}

EntryRules::EntryRules(std::vector<std::string> n, std::vector<std::string> s, bool any, std::vector<std::string> d)
    : names(std::move(n)), statuses(std::move(s)), any_state(any), disallow_statuses(std::move(d)) {
  pet_entry = any_equal(names, "宠物寻宝");
  cave_entry = any_equal(names, "地心探险");
  arena_entry = any_equal(names, "竞技场");
  tree_entry = any_equal(names, "生命之树") || any_equal(names, "生命结晶收集");
  journey_entry =
      std::any_of(names.begin(), names.end(), [](const std::string& x) { return common::contains(x, "游历补给"); });
  left = cave_entry ? 0.14 : 0.22;
}

bool EntryRules::in_column(double x, double y) const { return left <= x && x <= right && 0.235 <= y && y <= bottom; }

bool EntryRules::name_in_row(const std::string& compact) const {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return common::contains(compact, n); });
}

std::vector<std::string> EntryRules::layout(const OcrRows& rows) const {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    const std::string c = compact_text(r.text);
    if (in_column(r.x, r.y) && !is_hide_completed_row(c)) out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string EntryRules::entry_state(const OcrRows& rows, double y, const std::string& title_compact) const {
  std::string state;
  for (const auto& r : rows) {
    const double dy = r.y - y;
    if (left <= r.x && r.x <= right && dy > 0.005 && dy < 0.045 && !is_hide_completed_row(compact_text(r.text)))
      state += r.text;
  }
  return state.empty() ? title_compact : state;
}

bool EntryRules::state_disallowed(const std::string& state) const {
  if (!disallow_statuses.empty() && holds_any(state, disallow_statuses)) return true;
  if (!arena_entry) return false;
  for (auto w : ARENA_WORDS)
    if (common::contains(state, w)) return true;
  static const common::Regex pair("(?<!\\d)(\\d+)\\s*[/／]\\s*(\\d+)");
  auto m = pair.search(state);
  if (!m) return false;
  const std::string n = common::ascii_digits(m->group(1));
  const std::string total = common::ascii_digits(m->group(2));
  const bool zero_left = n.find_first_not_of('0') == std::string::npos;
  const bool some_total = total.find_first_not_of('0') != std::string::npos;
  return some_total && zero_left && !common::contains(state, "可挑战");
}

bool EntryRules::status_ready(const std::string& state, bool tree) const {
  if (state_disallowed(state)) return false;
  if (any_state) return true;
  static const common::Regex countdown("\\d+[:：]\\d+");
  const bool timer = countdown.contains(state);
  if (timer && !pet_entry && !arena_entry) return false;
  if (tree) return true;
  if (pet_entry && timer) return true;
  return holds_any(state, statuses);
}

}  // namespace autopilot
