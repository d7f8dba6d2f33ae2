// The shield items of the expanded shield entry on the town-boost page, and
// the shield options as the flow reads them.

#include <algorithm>
#include <cmath>

#include "autopilot/attack_pages.h"
#include "autopilot/recognition.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace autopilot {

std::vector<ShieldItemRow> _shield_rows(const common::OcrLines& lines) {
  static const common::Regex hours_re(R"((\d{1,2})小时防护罩)");
  static const common::Regex left_re(R"(剩余[:：]?(\d+)[/／](\d+))");
  static const common::Regex count_piece(R"(\d[/／]\d)");
  struct Piece {
    std::string text;
    double x, y;
  };
  const OcrRows rows = _as_rows(lines);
  std::vector<ShieldItemRow> out;
  for (const OcrRow& r : rows) {
    const std::string compact = common::remove_spaces(r.text);
    if (!common::contains(compact, "防护罩") || !(0.14 < r.y && r.y < 0.95) || r.x > 0.7) continue;
    ShieldItemRow item;
    item.label = compact;
    item.charge = common::contains(compact, "充能");
    item.y = r.y;
    const auto duration = hours_re.search(compact);

    std::vector<Piece> pieces;
    for (const OcrRow& p : rows)
      if (p.x > 0.72 && std::abs(p.y - r.y) <= 0.06) pieces.push_back({common::remove_spaces(p.text), p.x, p.y});
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.y < b.y; });
    std::string joined;
    for (const Piece& p : pieces) joined += p.text;

    if (const auto m = left_re.search(joined)) {
      double sx = 0.0, sy = 0.0;
      int n = 0;
      for (const Piece& p : pieces)
        if (common::contains(p.text, "剩余") || count_piece.contains(p.text)) {
          sx += p.x;
          sy += p.y;
          ++n;
        }
      // A count spread over one-character pieces has no piece to tap: no value.
      if (n > 0) {
        item.left = common::parse_int_saturated(m->group(1));
        if (item.left) item.button = common::FracPoint{sx / n, sy / n};
      }
    } else {
      for (const Piece& p : pieces)
        if (common::contains(p.text, "使用")) item.button = common::FracPoint{p.x, p.y};
    }
    if (!item.button && !item.charge) continue;
    if (duration && !item.charge) item.hours = duration->group(1);
    out.push_back(std::move(item));
  }
  return out;
}

bool shield_city_on(const ShieldOptions& o) { return o.shield_city.value_or(true); }
bool recall_mine_on(const ShieldOptions& o) { return o.recall_mine.value_or(true); }
bool buying_allowed(const ShieldOptions& o) { return o.allow_buy.value_or(false); }
long long min_troops_of(const ShieldOptions& o) { return std::max(0LL, o.min_troops.value_or(0)); }

std::string fallback_hours(const ShieldOptions& o) {
  if (!o.fallback || o.fallback->empty() || *o.fallback == "0") return "2";
  return *o.fallback;
}

}  // namespace autopilot
