// The popup of a tapped world-map tile: its bracketed coordinates and name,
// the town-boost button of the own town, the recall button of an own march
// and the gather word of a resource tile.

#include <algorithm>
#include <array>

#include "autopilot/attack_pages.h"
#include "autopilot/feature_pages.h"
#include "autopilot/recognition.h"
#include "common/text.h"

namespace autopilot {
namespace {

constexpr std::array<std::string_view, 4> RECALL_WORDS = {"召回", "撤回", "召回部队", "撤回部队"};
constexpr std::array<std::string_view, 15> POPUP_WORDS = {"进入晨曦岛", "返回城镇", "战斗力", "城镇援军", "侦察",
                                                          "侦查",       "攻击",     "集结",   "援军",     "采集",
                                                          "召回",       "撤回",     "驻防",   "占领",     "详情"};

bool inside(const OcrRow& r, double x1, double y1, double x2, double y2) {
  return r.x >= x1 && r.x <= x2 && r.y >= y1 && r.y <= y2;
}

}  // namespace

TownPopupInfo parse_town_popup(const common::OcrLines& lines) {
  static const common::Regex coord_re(R"([\(（]\s*(\d{1,4})\s*[,，]\s*(\d{1,4})\s*[\)）])");
  static const common::Regex name_re("[一-鿿A-Za-z]");
  const OcrRows rows = _as_rows(lines);
  TownPopupInfo info;

  std::optional<double> coord_y;
  for (const OcrRow& r : rows) {
    if (r.y < 0.18 || r.y > 0.76) continue;
    if (common::contains_any(r.text, {"#", "＃"})) continue;
    const auto m = coord_re.search(r.text);
    if (!m) continue;
    const auto x = common::parse_int(m->group(1));
    const auto y = common::parse_int(m->group(2));
    if (!x || !y) continue;
    info.coord = TileCoord{static_cast<int>(*x), static_cast<int>(*y)};
    coord_y = r.y;
    break;
  }
  if (coord_y) {
    OcrRows by_y = rows;
    std::stable_sort(by_y.begin(), by_y.end(), [](const OcrRow& a, const OcrRow& b) { return a.y < b.y; });
    for (const OcrRow& r : by_y) {
      const double d = r.y - *coord_y;
      if (d > 0 && d <= 0.09 && r.x > 0.2 && r.x < 0.8 && name_re.contains(r.text)) {
        info.name = r.text;
        break;
      }
    }
  }
  info.boost = find_text_center(lines, {"城镇增益"}, {0.2, 0.55, 0.98, 0.95});

  std::vector<common::FracPoint> hits;
  for (const OcrRow& r : rows) {
    if (!inside(r, 0.15, 0.6, 0.85, 0.95)) continue;
    const std::string compact = common::remove_spaces(r.text);
    if (std::find(RECALL_WORDS.begin(), RECALL_WORDS.end(), compact) != RECALL_WORDS.end()) hits.push_back({r.x, r.y});
  }
  if (hits.size() == 1) {
    info.recall = hits.front();
  } else if (hits.size() > 1) {
    std::vector<common::FracPoint> narrow;
    for (const auto& h : hits)
      if (h.y >= 0.72 && h.y <= 0.88) narrow.push_back(h);
    if (narrow.size() == 1) info.recall = narrow.front();
  }

  info.is_mine = std::any_of(rows.begin(), rows.end(), [](const OcrRow& r) {
    return inside(r, 0.15, 0.4, 0.88, 0.92) && common::contains(r.text, "采集");
  });
  info.opened = info.coord || info.boost || info.recall || std::any_of(rows.begin(), rows.end(), [](const OcrRow& r) {
                  return inside(r, 0.15, 0.4, 0.88, 0.96) && common::contains_any(r.text, POPUP_WORDS);
                });
  return info;
}

}  // namespace autopilot
