// Readers of the intel pages: the list of incoming actions and, on the
// attack detail, the target coordinates and the troop total.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "autopilot/attack_pages.h"
#include "autopilot/recognition.h"
#include "common/text.h"
#include "common/countdown.h"
#include "common/whole_numbers.h"

namespace autopilot {
namespace {

using common::contains;
using common::contains_any;
using Words = std::initializer_list<std::string_view>;

constexpr std::array<std::string_view, 4> STATUS_WORDS = {"出征", "集结", "侦查", "侦察"};
constexpr std::array<std::string_view, 10> NAME_BARS = {"个人", "活动", "军情", "全部忽略", "出征",
                                                        "集结", "侦查", "侦察", "目标",     "抵达时间"};
constexpr std::array<std::string_view, 3> TROOP_LABELS = {"部队总计", "兵力总计", "总兵力"};

struct Row {
  std::string text;  // trimmed
  std::string compact;
  double x;
  double y;
};

bool in_window(double d) { return (d >= -0.02 && d <= 0.06) || (-d > 0 && -d <= 0.07); }

std::optional<TileCoord> coord_of(const common::Match& m) {
  const auto x = common::parse_int(m.group(1));
  const auto y = common::parse_int(m.group(2));
  if (!x || !y) return std::nullopt;
  return TileCoord{static_cast<int>(*x), static_cast<int>(*y)};
}

// Digits with the separators removed; none when no digit is left or it does not fit.
std::optional<long long> troop_number(const std::string& digits) {
  const std::string bare = common::replace_all(common::replace_all(digits, ",", ""), "，", "");
  if (bare.empty()) return std::nullopt;
  // A total too long for the number is the largest count, not an unread one.
  return common::parse_int_saturated(bare);
}

}  // namespace

std::vector<ThreatEntry> parse_threats(const common::OcrLines& lines) {
  static const common::Regex target_re(R"(目标[:：]?(\d{1,4})[,，.](\d{1,4}))");
  static const common::Regex arrive_re(R"(抵达时间[:：]?(\d{1,3}[:：]\d{2}[:：]\d{2}))");
  std::vector<Row> rows;
  for (const OcrRow& r : _as_rows(lines))
    rows.push_back({common::strip(r.text), common::remove_spaces(r.text), r.x, r.y});
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.y < b.y; });

  std::vector<ThreatEntry> out;
  for (const Row& r : rows) {
    if (r.y < 0.1 || r.y > 0.88) continue;
    if (!contains_any(r.compact, STATUS_WORDS)) continue;
    ThreatEntry e;
    e.kind = contains(r.compact, "出征") || contains(r.compact, "集结") ? "出征" : "侦查";
    e.y = r.y;
    out.push_back(e);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    ThreatEntry& e = out[i];
    for (const Row& r : rows) {
      const double d = r.y - e.y;
      if (!in_window(d)) continue;
      if (auto m = target_re.search(r.compact); m && !e.target && std::abs(d) <= 0.03) e.target = coord_of(*m);
      if (auto m = arrive_re.search(r.compact); m && !e.arrive) e.arrive = common::_queue_seconds(m->group(1));
      if (!e.name && r.y < e.y - 0.005 && e.y - r.y <= 0.07 && r.x < 0.7 && !contains_any(r.compact, NAME_BARS))
        e.name = r.text;
    }
  }
  return out;
}

bool is_intel_list(const common::OcrLines& lines) {
  std::string top;
  std::string all;
  for (const OcrRow& r : _as_rows(lines)) {
    if (r.y < 0.16) top += r.text;
    all += r.text;
  }
  return contains(top, "军情") && !contains(top, "来自") && contains_any(all, Words{"全部忽略", "个人", "活动"});
}

std::optional<long long> parse_troop_total(const common::OcrLines& lines) {
  static const common::Regex label_re(R"((?:部队总计|兵力总计|总兵力)[:：]?([\d,，]+))");
  static const common::Regex number_re(R"([\d,，]+)");
  const OcrRows rows = _as_rows(lines);
  for (const OcrRow& r : rows) {
    if (r.y < 0.14 || r.y > 0.35) continue;
    const std::string compact = common::remove_spaces(r.text);
    // Separators alone are no number: such a label reads as one without a value.
    if (auto m = label_re.search(compact))
      if (auto n = troop_number(m->group(1))) return n;
    if (!contains_any(compact, TROOP_LABELS)) continue;
    if (contains_any(compact, Words{"?", "？"})) return std::nullopt;
    std::vector<std::pair<double, std::string>> cells;
    for (const OcrRow& c : rows)
      if (std::abs(c.y - r.y) <= 0.025 && c.x > r.x) cells.emplace_back(c.x, common::remove_spaces(c.text));
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [x, text] : cells) {
      if (contains_any(text, Words{"?", "？"})) return std::nullopt;
      if (number_re.fullmatch(text)) {
        if (auto n = troop_number(text)) return n;
      }
    }
  }
  return std::nullopt;
}

std::optional<DetailTarget> parse_detail_target(const common::OcrLines& lines) {
  static const common::Regex labelled(R"(目标[:：]?(\d{1,4})[,，.](\d{1,4}))");
  static const common::Regex bare(R"((\d{1,4})[,，.](\d{1,4}))");
  const OcrRows rows = _as_rows(lines);
  for (const OcrRow& r : rows) {
    if (r.y >= 0.3) continue;
    const std::string compact = common::remove_spaces(r.text);
    if (auto m = labelled.search(compact)) {
      if (auto c = coord_of(*m)) return DetailTarget{*c, {std::min(0.95, r.x + 0.05), r.y}};
      continue;
    }
    if (!contains(compact, "目标")) continue;
    struct Cand {
      double x, y;
      std::string text;
    };
    std::vector<Cand> right;
    for (const OcrRow& c : rows)
      if (std::abs(c.y - r.y) <= 0.025 && c.x > r.x) right.push_back({c.x, c.y, common::remove_spaces(c.text)});
    std::stable_sort(right.begin(), right.end(), [](const Cand& a, const Cand& b) { return a.x < b.x; });
    for (const Cand& c : right)
      if (auto m = bare.search(c.text))
        if (auto coord = coord_of(*m)) return DetailTarget{*coord, {c.x, c.y}};
  }
  return std::nullopt;
}

std::optional<long long> shield_countdown_seconds(const std::string& text) {
  static const common::Regex re(R"((\d+)天(\d+)[:：]|(\d{1,3})[:：](\d{2})[:：](\d{2}))");
  const auto m = re.search(common::replace_all(text, " ", ""));
  if (!m) return std::nullopt;
  if (m->matched(1)) {
    // A day or hour count too long to add up is the longest countdown.
    const auto d = common::parse_int_saturated(m->group(1));
    const auto h = common::parse_int_saturated(m->group(2));
    if (!d || !h) return std::nullopt;
    constexpr long long most = std::numeric_limits<long long>::max();
    if (*h > most / 3600 || *d > (most - *h * 3600) / 86400) return most;
    return *d * 86400 + *h * 3600;
  }
  const auto h = common::parse_int(m->group(3));
  const auto mi = common::parse_int(m->group(4));
  const auto s = common::parse_int(m->group(5));
  if (!h || !mi || !s) return std::nullopt;
  return *h * 3600 + *mi * 60 + *s;
}

std::string joined_text(const common::OcrLines& lines) { return common::joined(lines); }

std::string coord_text(const std::optional<TileCoord>& c) {
  if (!c) return "None";
  return "(" + std::to_string(c->first) + ", " + std::to_string(c->second) + ")";
}

std::string coord_pair(const TileCoord& c) { return std::to_string(c.first) + "," + std::to_string(c.second); }

}  // namespace autopilot
