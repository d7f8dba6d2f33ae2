// Quality tiers of the refine attributes, their corrections from the caps,
// and the keep-or-re-roll rule.

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "familiar_reforge/refine_reading.h"

namespace familiar_reforge {

namespace {

struct TierRow {
  std::string_view key;
  const char* label;
  const char* colour_word;
  double cap_ratio;
  double floor_ratio;
};
constexpr TierRow TIERS[] = {
    {TIER_WHITE, "白", "白色", 0.15, 0.0}, {TIER_GREEN, "绿", "绿色", 0.3, 0.15},
    {TIER_BLUE, "蓝", "蓝色", 0.5, 0.3},   {TIER_PURPLE, "紫", "紫色", 0.7, 0.5},
    {TIER_ORANGE, "橙", "橙色", 1.0, 0.7}, {TIER_ORANGE_MAX, "橙满", "满橙", 1.0, 1.0},
};

const TierRow* tier_row(std::string_view key) {
  for (const TierRow& t : TIERS)
    if (t.key == key) return &t;
  return nullptr;
}

const std::map<std::string, std::string, std::less<>>& tier_aliases() {
  static const auto aliases = [] {
    std::map<std::string, std::string, std::less<>> m;
    for (const TierRow& t : TIERS) {
      m.emplace(t.label, std::string(t.key));
      m.emplace(t.colour_word, std::string(t.key));
      m.emplace(std::string(t.key), std::string(t.key));
    }
    return m;
  }();
  return aliases;
}

// orange_max folds into orange; no tier has no base colour.
Tier base_colour(const Tier& t) {
  if (!t) return std::nullopt;
  if (*t == TIER_ORANGE_MAX) return std::string(TIER_ORANGE);
  return t;
}

// Python's "+.2f": the sign always written.
std::string signed2(double v) {
  const std::string s = common::format_fixed(v, 2);
  return !s.empty() && s[0] == '-' ? s : std::string("+").append(s);
}

}  // namespace

std::optional<std::string> tier_label(std::string_view tier) {
  if (const TierRow* t = tier_row(tier)) return std::string(t->label);
  return std::nullopt;
}
std::optional<double> tier_cap_ratio(std::string_view tier) {
  if (const TierRow* t = tier_row(tier)) return t->cap_ratio;
  return std::nullopt;
}
std::optional<double> tier_floor_ratio(std::string_view tier) {
  if (const TierRow* t = tier_row(tier)) return t->floor_ratio;
  return std::nullopt;
}

const std::array<std::string, PET_ROWS>& default_attr_names() {
  static const std::array<std::string, PET_ROWS> names{"盾兵穿透力", "盾兵生命值", "矛兵穿透力",
                                                       "矛兵生命值", "射手穿透力", "射手生命值"};
  return names;
}

std::string normalize_target_tier(std::optional<std::string_view> val) {
  if (!val) return std::string(DEFAULT_TARGET_TIER);
  const std::string s = common::strip(*val);
  const auto& aliases = tier_aliases();
  auto it = aliases.find(common::to_lower(s));
  if (it == aliases.end()) it = aliases.find(s);
  if (it == aliases.end()) return std::string(DEFAULT_TARGET_TIER);
  for (std::string_view t : SELECTABLE_TARGET_TIERS)
    if (t == it->second) return it->second;
  return std::string(DEFAULT_TARGET_TIER);
}

std::string normalize_target_tier_setting(const nlohmann::ordered_json& val) {
  if (!val.is_string()) return std::string(DEFAULT_TARGET_TIER);
  return normalize_target_tier(std::string_view(val.get_ref<const std::string&>()));
}

int tier_rank(const Tier& tier) {
  if (!tier) return -1;
  for (std::size_t i = 0; i < TIER_ORDER.size(); ++i)
    if (TIER_ORDER[i] == *tier) return static_cast<int>(i);
  return -1;
}

std::optional<double> tier_floor_value(std::string_view target_tier, const Tier& bar_tier, std::optional<double> cap) {
  if (!cap || *cap <= 0) return std::nullopt;
  auto f = tier_floor_ratio(target_tier);
  auto c = bar_tier ? tier_cap_ratio(*bar_tier) : std::nullopt;
  if (!f || !c || *c <= 0) return std::nullopt;
  return *cap * (*f / *c);
}

std::optional<double> calc_tier_progress(std::optional<double> cur, std::optional<double> cap, const Tier& tier) {
  if (tier && *tier == TIER_ORANGE_MAX) return 1.0;
  if (!cur || !cap || *cap <= 0) return std::nullopt;
  if (*cur >= *cap - 0.015) return 1.0;
  auto f = tier ? tier_floor_ratio(*tier) : std::nullopt;
  auto c = tier ? tier_cap_ratio(*tier) : std::nullopt;
  if (f && c && *c > 0) {
    const double floor = *cap * (*f / *c);
    const double span = *cap - floor;
    if (span > 0) return std::max(0.02, std::min(1.0, (*cur - floor) / span));
  }
  return std::max(0.02, std::min(1.0, *cur / *cap));
}

bool row_reached_target(const AttrRecord* attr, std::optional<std::string_view> target_tier) {
  if (!attr) return false;
  const std::string t = normalize_target_tier(target_tier);
  if (!attr->tier) return false;
  if (tier_rank(attr->tier) < tier_rank(t)) return false;
  if (t == TIER_ORANGE_MAX && attr->cur && attr->cap && *attr->cap > 0 && *attr->cur < *attr->cap - 0.015) return false;
  return true;
}

std::pair<bool, std::string> all_picks_reached(const Attrs& attrs, const std::vector<int>& picks,
                                               std::optional<std::string_view> target_tier,
                                               const std::vector<std::string>& attr_names) {
  if (picks.empty() || attrs.empty()) return {false, ""};
  const std::string t = normalize_target_tier(target_tier);
  std::vector<std::string> names = attr_names;
  if (names.empty()) names.assign(default_attr_names().begin(), default_attr_names().end());
  std::vector<std::string> parts;
  for (int i : picks) {
    if (i < 0 || i >= static_cast<int>(attrs.size())) return {false, ""};
    const AttrRecord& a = attrs[static_cast<std::size_t>(i)];
    if (!row_reached_target(&a, t)) return {false, ""};
    const std::string nm =
        i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : fmt::format("第{}行", i + 1);
    const std::string lbl = a.tier ? tier_label(*a.tier).value_or("?") : "?";
    if (a.cur && a.cap)
      parts.push_back(
          fmt::format("{}:{}({}%/{}%)", nm, lbl, common::format_fixed(*a.cur, 2), common::format_fixed(*a.cap, 2)));
    else
      parts.push_back(nm + ":" + lbl);
  }
  return {true, common::join(parts, "、")};
}

Attrs& reconcile_attrs_tiers(Attrs& attrs) {
  if (attrs.empty()) return attrs;
  std::vector<std::pair<double, std::vector<std::size_t>>> groups;
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    const AttrRecord& a = attrs[i];
    if (!detail::_valid_attr_pair(a.cur, a.cap)) continue;
    bool placed = false;
    for (auto& [g, rows] : groups)
      if (std::fabs(*a.cap - g) <= std::max(0.03, 0.015 * g)) {
        rows.push_back(i);
        placed = true;
        break;
      }
    if (!placed) groups.push_back({*a.cap, {i}});
  }
  for (const auto& [g, rows] : groups) {
    (void)g;
    if (rows.size() < 4) continue;
    std::vector<std::pair<std::string, int>> votes;  // in order first counted
    for (std::size_t i : rows) {
      Tier b = base_colour(attrs[i].tier);
      if (!b) continue;
      auto it = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == *b; });
      if (it == votes.end())
        votes.emplace_back(*b, 1);
      else
        ++it->second;
    }
    if (votes.empty()) continue;
    auto winner = votes.begin();
    for (auto it = votes.begin(); it != votes.end(); ++it)
      if (it->second > winner->second) winner = it;
    const int n = static_cast<int>(rows.size());
    if (winner->second < std::max(3, static_cast<int>(0.67 * n))) continue;
    for (std::size_t i : rows) {
      AttrRecord& a = attrs[i];
      if (base_colour(a.tier) == winner->first) continue;
      std::string tier = winner->first;
      if (tier == TIER_ORANGE && *a.cur >= *a.cap - 0.015) tier = std::string(TIER_ORANGE_MAX);
      a.tier = tier;
      a.progress = calc_tier_progress(a.cur, a.cap, a.tier);
    }
  }
  return attrs;
}

Attrs reconcile_attrs_with_baseline(const Attrs& attrs, const Attrs& baseline_attrs) {
  Attrs out = attrs;
  if (baseline_attrs.empty() || baseline_attrs.size() != out.size()) return out;
  const std::string_view ratios[] = {TIER_WHITE, TIER_GREEN, TIER_BLUE, TIER_PURPLE, TIER_ORANGE};
  for (std::size_t i = 0; i < out.size(); ++i) {
    AttrRecord& a = out[i];
    const AttrRecord& b = baseline_attrs[i];
    if (!detail::_valid_attr_pair(a.cur, a.cap) || !detail::_valid_attr_pair(b.cur, b.cap) || !b.tier ||
        !tier_cap_ratio(*b.tier))
      continue;
    const double n_cur = *a.cur, n_cap = *a.cap, b_cap = *b.cap;
    const double tol = std::max(0.04, 0.12 * b_cap);
    auto set_tier = [&](std::string_view t) {
      a.tier = std::string(t);
      a.progress = calc_tier_progress(n_cur, n_cap, a.tier);
    };
    if (std::fabs(n_cap - b_cap) <= tol) {
      if (*b.tier == TIER_ORANGE || *b.tier == TIER_ORANGE_MAX)
        set_tier(n_cur >= n_cap - 0.015 ? TIER_ORANGE_MAX : TIER_ORANGE);
      else
        set_tier(*b.tier);
    } else if (n_cap > b_cap + tol) {
      const double full_cap = b_cap / *tier_cap_ratio(*b.tier);
      if (!(full_cap > 0)) continue;
      const double ratio = n_cap / full_cap;
      std::string_view best;
      double rel_err = 0.0;
      for (std::string_view t : ratios) {
        const double r = *tier_cap_ratio(t);
        const double e = std::fabs(ratio - r) / r;
        if (best.empty() || e < rel_err) {
          best = t;
          rel_err = e;
        }
      }
      if (rel_err <= 0.06) set_tier(best == TIER_ORANGE && n_cur >= n_cap - 0.015 ? TIER_ORANGE_MAX : best);
    }
  }
  return out;
}

namespace detail {

std::optional<double> _others_gain(const std::vector<std::optional<double>>& others) {
  if (others.empty()) return std::nullopt;
  double sum = 0.0;
  for (const auto& o : others) {
    if (!o) return std::nullopt;
    sum += *o;
  }
  return sum;
}

}  // namespace detail

Decision decide(const std::vector<std::optional<double>>& deltas, const std::vector<int>& signs,
                const std::optional<std::vector<std::optional<double>>>& others, const Attrs* current_attrs,
                const std::vector<int>* picks, std::optional<std::string_view> target_tier) {
  if (deltas.empty()) return {false, "未选择属性"};
  const auto pct = [](double v) { return signed2(v); };
  auto bonus = [&](const std::string& prefix) -> std::optional<Decision> {
    if (!others) return std::nullopt;
    auto gain = detail::_others_gain(*others);
    if (!gain || !(*gain > 0)) return std::nullopt;
    return Decision{true, prefix + "，但其他属性合计 " + pct(*gain) + "% > 0"};
  };
  std::optional<std::string> t_tier;
  if (target_tier) t_tier = normalize_target_tier(target_tier);

  if (deltas.size() >= 2 && t_tier && *t_tier != TIER_ORANGE_MAX && current_attrs && !current_attrs->empty() && picks &&
      !picks->empty() && picks->size() == deltas.size()) {
    std::vector<std::pair<std::size_t, const AttrRecord*>> reached;
    std::vector<std::size_t> unreached;
    for (std::size_t k = 0; k < picks->size(); ++k) {
      const int r = (*picks)[k];
      const AttrRecord* rec = r >= 0 && r < static_cast<int>(current_attrs->size())
                                  ? &(*current_attrs)[static_cast<std::size_t>(r)]
                                  : nullptr;
      if (row_reached_target(rec, *t_tier))
        reached.emplace_back(k, rec);
      else
        unreached.push_back(k);
    }
    if (!reached.empty() && !unreached.empty()) {
      const std::string label = tier_label(*t_tier).value_or("");
      bool any_unread = false, all_green = true;
      double sum = 0.0;
      for (std::size_t k : unreached) {
        if (!deltas[k])
          any_unread = true;
        else
          sum += *deltas[k];
        if (!(signs[k] > 0)) all_green = false;
      }
      const bool rose = any_unread ? all_green : sum > 0;
      if (!rose) return {false, "未达" + label + "项未增加，避免已达标项超洗"};
      for (const auto& [k, rec] : reached) {
        const std::optional<double> d = deltas[k];
        if (!(signs[k] < 0 || (d && *d < 0))) continue;
        const std::optional<double> cur = rec ? rec->cur : std::nullopt;
        const std::optional<double> floor = rec ? tier_floor_value(*t_tier, rec->tier, rec->cap) : std::nullopt;
        if (!d || !cur || !floor || *cur + *d < *floor + 0.02)
          return {false, "已达" + label + "项将跌破保底，重洗保护"};
      }
    }
  }

  if (deltas.size() == 1) {
    if (signs[0] > 0) return {true, "单洗命中 " + (deltas[0] ? pct(*deltas[0]) + "%" : std::string("绿色增加"))};
    if (signs[0] == 0)
      if (auto b = bonus("所选属性不增不减")) return *b;
    return {false, "所选属性未增加"};
  }

  if (std::any_of(deltas.begin(), deltas.end(), [](const auto& d) { return !d.has_value(); })) {
    if (std::all_of(signs.begin(), signs.end(), [](int s) { return s > 0; }))
      return {true, fmt::format("数值未读全，但所选 {} 条全为绿色增加", signs.size())};
    return {false, "数值未读全，且所选不全是绿色增加"};
  }

  double total = 0.0;
  std::vector<std::string> parts;
  for (const auto& d : deltas) {
    total += *d;
    parts.push_back(pct(*d));
  }
  const std::string detail = common::join(parts, " ");
  if (total > 0) return {true, "合计 " + pct(total) + "% (" + detail + ") > 0"};
  if (std::fabs(total) < 1e-9)
    if (auto b = bonus("所选合计 0.00% (" + detail + ")")) return *b;
  return {false, "合计 " + pct(total) + "% (" + detail + ") 不大于 0"};
}

}  // namespace familiar_reforge
