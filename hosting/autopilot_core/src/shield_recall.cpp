// Recalling an own march from a tile an attack is heading for. The recall is
// counted only once the march shows on its way back, or the map and the tile
// show it gone: a closed dialog alone proves nothing.

#include <cmath>

#include "autopilot/attack_pages.h"
#include "autopilot/feature_pages.h"
#include "autopilot/session.h"
#include "common/text.h"
#include "titan_muster/march_queue.h"

namespace autopilot {
namespace {

constexpr FracRegion CONFIRM_REGION{0.45, 0.48, 0.95, 0.75};
constexpr int RECALL_MATCH_TOLERANCE = 2;

bool returning_mark(const OcrRows& rows) {
  for (const OcrRow& r : rows)
    if (r.x < 0.35 && 0.16 < r.y && r.y < 0.52 && common::contains_any(r.text, {"返回", "返程"})) return true;
  return false;
}

}  // namespace

common::TaskResult SessionCore::_recall_target(FracPoint recall_pos, TileCoord coord) {
  const common::TaskResult stopped{false, "自动开罩/防撞：已停止"};
  const std::string xy = coord_pair(coord);
  if (!ch->click(recall_pos) || !settle(0.5)) return stopped;

  bool confirmed = false;
  bool returning = false;
  for (int pass = 0; pass < 4; ++pass) {
    const OcrLines lines = ocr().value_or(OcrLines{});
    const OcrRows rows = _as_rows(lines);
    if (returning_mark(rows)) {
      returning = true;
      break;
    }
    if (!common::contains(joined_text(lines), "购买确认")) {
      if (const auto button = find_text_center(lines, {"确定", "确认"}, CONFIRM_REGION)) {
        if (!ch->click(*button) || !settle(0.6)) return stopped;
        confirmed = true;
        break;
      }
    }
    if (!sleep(0.25)) return stopped;
  }
  if (!confirmed && !returning) return {false, "自动开罩/防撞：坐标 " + xy + " 未出现召回确认框"};

  bool verified = returning;
  bool clear_map = false;  // the last look showed the map with no dialog over it
  for (int pass = 0; !verified && pass < 5; ++pass) {
    const OcrLines lines = ocr().value_or(OcrLines{});
    const OcrRows rows = _as_rows(lines);
    const std::string text = joined_text(lines);
    const bool dialog = common::contains_any(text, {"确定要召回", "是否召回"});
    clear_map = !dialog && titan_muster::is_map_view(lines);
    // On its way back, or the world map shows no march out at all.
    const titan_muster::QueueReading queue = titan_muster::read_queue(lines);
    const bool none_out = queue.status == "none" || (queue.status == "ok" && queue.used == 0);
    if (returning_mark(rows) || (clear_map && none_out)) {
      verified = true;
      break;
    }
    if (!sleep(0.3)) return stopped;
  }
  if (!verified && clear_map) {
    // The tile once more: its popup without the recall button means the
    // march has left it. Never tapped while a dialog may still be open.
    if (!ch->click(SHIELD_TOWN_CENTER) || !settle(0.45)) return stopped;
    const TownPopupInfo info = parse_town_popup(ocr().value_or(OcrLines{}));
    verified = info.opened && !info.recall && info.coord &&
               std::abs(info.coord->first - coord.first) <= RECALL_MATCH_TOLERANCE &&
               std::abs(info.coord->second - coord.second) <= RECALL_MATCH_TOLERANCE;
  }
  if (!verified) return {false, "自动开罩/防撞：坐标 " + xy + " 召回后未确认返回"};
  result.recalled_coords.push_back(coord);
  const std::string message = "自动开罩/防撞：已确认召回目标 " + xy + " 的部队";
  log(message);
  return {true, message};
}

}  // namespace autopilot
