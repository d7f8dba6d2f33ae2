#include <algorithm>
#include <cmath>

#include "autopilot/recognition.h"
#include "autopilot/roles.h"
#include "common/text.h"

namespace autopilot {

namespace {

constexpr double TOP_BAND = 0.2;
constexpr double NAME_LEFT = 0.2;
constexpr double FURNACE_WINDOW = 0.065;
constexpr double POWER_WINDOW = 0.085;
constexpr double CARD_BODY = 0.072;
constexpr double SAME_LINE = 0.018;
constexpr double POWER_ROW_GUARD = 0.016;
constexpr double FURNACE_ROW_GUARD = 0.014;

struct Card {
  RoleRecord role;
  bool confirmed = false;
  bool has_furnace = false;
};

bool is_furnace(const std::string& t) { return common::contains_any(t, {"熔炉", "火晶"}); }

}  // namespace

bool _looks_like_role_manager_page(const common::OcrLines& lines) {
  const OcrRows rows = _as_rows(lines);
  if (rows.empty()) return false;
  std::string joined;
  for (const auto& r : rows) joined += common::remove_spaces(r.text);
  const bool title = common::contains(joined, "角色管理");
  if (!title && common::contains_any(joined, {"礼包", "￥", "¥"})) return false;
  return title || common::contains_any(joined, {"建立新角色", "大熔炉", "王国", "工国"});
}

RoleList parse_roles(const common::OcrLines& lines) {
  static const common::Regex kingdom_re(R"(王\s*国\s*[:：]?\s*[#＃]?\s*(\d{2,6}))");
  static const common::Regex power_re(R"([\d,，.\s]{5,})");
  static const common::Regex letters_re(R"([\u4e00-\u9fffA-Za-z])");
  static const common::Regex space_re(R"(\s)");

  OcrRows rows;
  for (const auto& l : lines) rows.push_back({common::strip(l.text), l.x, l.y});
  std::stable_sort(rows.begin(), rows.end(),
                   [](const OcrRow& a, const OcrRow& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });

  std::vector<double> power_ys, furnace_ys;
  for (const auto& r : rows) {
    if (r.y < TOP_BAND) continue;
    if (power_re.fullmatch(r.text)) power_ys.push_back(r.y);
    if (is_furnace(r.text)) furnace_ys.push_back(r.y);
  }
  auto near_any = [](const std::vector<double>& ys, double y, double guard) {
    return std::any_of(ys.begin(), ys.end(), [&](double v) { return std::fabs(y - v) <= guard; });
  };

  std::vector<Card> cards;
  // Whether the last card is still open to the rows below it.
  bool card_open = false;
  std::string kingdom;
  for (const auto& r : rows) {
    if (r.y < TOP_BAND || r.text.empty()) continue;
    if (auto m = kingdom_re.search(r.text)) {
      kingdom = m->group(1);
      card_open = false;
      continue;
    }
    const double dy = card_open ? r.y - *cards.back().role.y : 0.0;
    if (is_furnace(r.text)) {
      if (card_open && dy >= 0 && dy <= FURNACE_WINDOW) cards.back().confirmed = cards.back().has_furnace = true;
      continue;
    }
    if (power_re.fullmatch(r.text)) {
      if (card_open && dy >= 0 && dy <= POWER_WINDOW) {
        cards.back().role.power = common::replace_all(space_re.sub("", r.text), "，", ",");
        cards.back().confirmed = true;
      }
      continue;
    }
    if (!letters_re.contains(r.text) || !(r.x > NAME_LEFT) || !_is_valid_role_name(r.text)) continue;
    if (near_any(power_ys, r.y, POWER_ROW_GUARD) || near_any(furnace_ys, r.y, FURNACE_ROW_GUARD)) continue;
    if (card_open) {
      Card& c = cards.back();
      const bool no_power = !c.role.power || c.role.power->empty();
      if (c.has_furnace && no_power && dy >= 0 && dy <= CARD_BODY) continue;
      if (!c.confirmed && std::fabs(dy) <= SAME_LINE) {
        if (common::cp_len(role_key_name(r.text)) > common::cp_len(role_key_name(c.role.name))) {
          c.role.name = r.text;
          c.role.y = r.y;
          c.role.x = r.x;
        }
        continue;
      }
    }
    Card c;
    c.role.name = r.text;
    c.role.kingdom = kingdom;
    c.role.y = r.y;
    c.role.x = r.x;
    cards.push_back(std::move(c));
    card_open = true;
  }
  RoleList out;
  for (auto& c : cards)
    if (c.confirmed) out.push_back(std::move(c.role));
  return out;
}

}  // namespace autopilot
