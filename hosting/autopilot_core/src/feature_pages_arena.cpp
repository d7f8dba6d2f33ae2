#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "autopilot/feature_pages_arena.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace autopilot {
namespace {

const common::Regex POWER_RE(R"((\d+(?:\.\d+)?)\s*([万亿]))");
const common::Regex GROUPED_OR_LONG(R"(\d{1,3}(?:[,，.]\d{3})+|\d{5,})");
const common::Regex UNIT_POWER(R"(\D{0,2}\d+(?:\.\d+)?[万亿])");
const common::Regex PLAIN_POWER(R"(\d{1,3}(?:[,，.]\d{3})+|\d{4,9})");
const common::Regex MY_POWER_VALUE(R"(\d{1,3}(?:[,，.]\d{3})+|\d{5,}|\d+(?:\.\d+)?[万亿])");
const common::Regex CHEST_COUNT(R"((\d+)\s*[/／]\s*(\d+))");

std::string without_separators(std::string_view s) {
  std::string out = common::replace_all(s, "，", "");
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == ',' || c == '.'; }), out.end());
  return out;
}

// A matched number as the float conversion reads it: past the largest
// double it is infinite, below the smallest it is 0.
double number_of(std::string_view digits) { return common::parse_float(digits).value_or(0.0); }

double unit_value(const common::Match& m) {
  return number_of(m.group(1)) * (m.group(2) == "万" ? 10000.0 : 100000000.0);
}

}  // namespace

std::optional<double> parse_power(std::string_view text) {
  const std::string s = common::replace_all(common::remove_spaces(text), "，", ",");
  if (auto m = POWER_RE.search(s)) return unit_value(*m);
  if (auto m = GROUPED_OR_LONG.search(s)) return number_of(without_separators(m->group()));
  return std::nullopt;
}

std::optional<std::string> arena_page(const common::OcrLines& lines) {
  const OcrRows rows = _as_rows(lines);
  std::string text;
  std::set<std::string> words;
  for (const OcrRow& r : rows) {
    std::string c = common::remove_spaces(r.text);
    text += c;
    words.insert(std::move(c));
  }
  auto has = [&](std::string_view w) { return common::contains(text, w); };
  if (has("点击任意位置") || (has("排名") && has("对战") && (has("胜利") || has("失败")))) return "result";
  if (words.count("退出") && words.count("继续")) return "pause";
  if (has("一键上阵") || has("小队设置")) return "team";
  static constexpr std::string_view LIST_WORDS[] = {"挑战列表", "我的实力", "剩余挑战次数", "免费刷新"};
  if (common::contains_any(text, LIST_WORDS) || (has("每日挑战") && parse_arena_opponents(lines).size() >= 3))
    return "list";
  static constexpr std::string_view ARENA_WORDS[] = {"万国竞技场", "探险竞技场", "竞技积分", "今日挑战倒计时"};
  if (common::contains_any(text, ARENA_WORDS)) return "arena";
  return std::nullopt;
}

std::vector<ArenaOpponent> parse_arena_opponents(const common::OcrLines& lines) {
  const common::FracRegion reg = ARENA_OPP_REGION;
  OcrRows rows = _as_rows(lines);
  std::stable_sort(rows.begin(), rows.end(), [](const OcrRow& a, const OcrRow& b) { return a.y < b.y; });
  std::vector<ArenaOpponent> out;
  for (const OcrRow& r : rows) {
    if (r.x < reg.x1 || r.x > reg.x2 || r.y < reg.y1 || r.y > reg.y2) continue;
    if (common::contains(r.text, "我的实力")) continue;
    const std::string clean = common::remove_spaces(r.text);
    const bool has_unit = UNIT_POWER.fullmatch(clean).has_value();
    const bool plain_power = r.x <= 0.44 && PLAIN_POWER.fullmatch(clean).has_value();
    if (!has_unit && !plain_power) continue;
    std::optional<double> power = parse_power(clean);
    if (!power && plain_power) power = number_of(without_separators(clean));
    if (!power) continue;
    // The upper of two close rows is the opponent's power.
    if (std::any_of(out.begin(), out.end(), [&](const ArenaOpponent& o) { return std::abs(o.y - r.y) < 0.05; }))
      continue;
    out.push_back({*power, r.y, clean});
  }
  return out;
}

std::optional<std::string> _row_value(const OcrRows& rows, std::string_view label, std::string_view pattern,
                                      double max_dx) {
  const common::Regex re(pattern);
  for (size_t i = 0; i < rows.size(); ++i) {
    const OcrRow& r = rows[i];
    const std::string cleaned = common::remove_spaces(r.text);
    const size_t at = cleaned.find(label);
    if (at == std::string::npos) continue;
    if (auto m = re.search(std::string_view(cleaned).substr(at + label.size()))) return m->group();
    std::vector<const OcrRow*> cands;
    for (size_t j = 0; j < rows.size(); ++j) {
      const OcrRow& o = rows[j];
      if (j != i && std::abs(o.y - r.y) < 0.02 && o.x > r.x && o.x <= r.x + max_dx) cands.push_back(&o);
    }
    std::sort(cands.begin(), cands.end(),
              [](const OcrRow* a, const OcrRow* b) { return a->x != b->x ? a->x < b->x : a->text < b->text; });
    for (const OcrRow* o : cands)
      if (auto m = re.search(common::remove_spaces(o->text))) return m->group();
  }
  return std::nullopt;
}

std::optional<double> arena_my_power(const common::OcrLines& lines) {
  const OcrRows rows = _as_rows(lines);
  if (auto value = _row_value(rows, "我的实力", MY_POWER_VALUE.pattern())) return parse_power(*value);
  for (const OcrRow& r : rows) {
    const std::string clean = common::remove_spaces(r.text);
    if (r.y < ARENA_MY_ROW_Y.first || r.y > ARENA_MY_ROW_Y.second) continue;
    if (r.x < 0.2 || r.x > 0.65) continue;
    if (UNIT_POWER.fullmatch(clean)) return parse_power(clean);
  }
  return std::nullopt;
}

std::optional<int> arena_remaining(const common::OcrLines& lines) {
  auto value = _row_value(_as_rows(lines), "剩余挑战次数", R"(\d{1,2})", 0.3);
  if (!value) return std::nullopt;
  if (auto n = common::parse_int(*value)) return static_cast<int>(*n);
  return std::nullopt;
}

std::optional<std::pair<long long, long long>> arena_chest_progress(const common::OcrLines& lines) {
  for (const OcrRow& r : _as_rows(lines)) {
    if (r.x > 0.4 || r.y < 0.72 || r.y > 0.86) continue;
    // The first fraction decides; a count too long to hold is the largest.
    if (auto m = CHEST_COUNT.search(r.text))
      return std::make_pair(*common::parse_int_saturated(m->group(1)), *common::parse_int_saturated(m->group(2)));
  }
  return std::nullopt;
}

}  // namespace autopilot
