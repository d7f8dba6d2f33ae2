// Recalling an own march from a tile an attack is heading for: the recall
// button, its confirm dialog, then a look for the march on its way back.

#include "autopilot/attack_pages.h"
#include "autopilot/feature_pages.h"
#include "autopilot/session.h"
#include "common/text.h"
#include "titan_muster/march_queue.h"

namespace autopilot {
namespace {

constexpr FracRegion CONFIRM_REGION{0.45, 0.48, 0.95, 0.75};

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
  for (int pass = 0; !verified && pass < 5; ++pass) {
    const OcrLines lines = ocr().value_or(OcrLines{});
    const OcrRows rows = _as_rows(lines);
    const std::string text = joined_text(lines);
    const bool dialog = common::contains_any(text, {"确定要召回", "是否召回"});
    const titan_muster::QueueReading queue = titan_muster::read_queue(lines);
    // No march panel proves the march gone only once the recall dialog is
    // gone too: the dialog over the map may hide the panel.
    const bool no_panel = queue.status == "none" && !dialog;
    if (no_panel || returning_mark(rows)) {
      verified = true;
      break;
    }
    const TownPopupInfo popup = parse_town_popup(lines);
    if (!lines.empty() && !dialog && !popup.recall && classify(lines) == "home") {
      verified = true;
      break;
    }
    if (!sleep(0.3)) return stopped;
  }
  if (!verified) return {false, "自动开罩/防撞：坐标 " + xy + " 召回后未确认返回"};
  result.recalled_coords.push_back(coord);
  const std::string message = "自动开罩/防撞：已确认召回目标 " + xy + " 的部队";
  log(message);
  return {true, message};
}

}  // namespace autopilot
