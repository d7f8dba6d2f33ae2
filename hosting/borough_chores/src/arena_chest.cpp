// The daily challenge chest of the arena list and the picture kept when an
// arena step fails.

#include <string>

#include "autopilot/chores_daily.h"
#include "autopilot/feature_pages.h"
#include "autopilot/feature_pages_arena.h"
#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/paths.h"
#include "common/text.h"
#include "duty_health/diag_writers.h"

namespace borough_chores {

std::string BoroughChoresMixin::_claim_arena_chest(const OcrLines& lines) {
  if (const auto progress = autopilot::arena_chest_progress(lines); progress && progress->first < progress->second) {
    return "每日挑战宝箱进度 " + std::to_string(progress->first) + "/" + std::to_string(progress->second) +
           "，未满不领";
  }
  // The chest icon sits just above its label.
  FracPoint at = autopilot::ARENA_CHEST;
  if (const auto label = autopilot::find_text_center(lines, {"每日挑战"}, ARENA_CHEST_LABEL_REGION))
    at = {label->x, label->y - 0.04};
  if (!ch->click(at) || !settle(1.2)) return "每日挑战宝箱点击失败";
  if (autopilot::arena_page(ocr().value_or(OcrLines{})) == std::optional<std::string>("list"))
    return "已点每日挑战宝箱(没有弹出奖励，可能已领过)";
  // The list gone: the reward window is taken to be open.
  log("竞技场：已领取每日挑战宝箱，关闭奖励窗口");
  (void)ch->click(ARENA_CHEST_CLOSE);
  (void)settle(0.8);
  return "每日挑战宝箱已领取";
}

void BoroughChoresMixin::_save_arena_snapshot(const std::string& reason) {
  _save_chore_frame("arena", "竞技场", reason);
}

// The frame the chore last read, kept for the user with why it was kept.
void BoroughChoresMixin::_save_chore_frame(std::string_view prefix, const std::string& title,
                                           const std::string& reason) {
  if (!_last_frame || _last_frame->empty()) return;
  const auto path = duty_health::save_diagnostic_frame(*_last_frame, prefix);
  if (path && !path->empty()) {
    log(title + "：" + reason + "，现场截图已保存：" + common::path_utf8(*path));
  } else {
    log(title + "截图保存失败");
  }
}

}  // namespace borough_chores
