// The commander gifts task: the commander page, then its calendar.
#include "autopilot/recognition.h"
#include "bounty_chores/bounty_mixin.h"
#include "common/text.h"

namespace bounty_chores {

bool BountyChoresMixin::_claim_commander_gifts() {
  if (!_gift_home()) return false;
  std::vector<FracPoint> entries;
  for (const auto& r : autopilot::_as_rows(ocr())) {
    if (common::contains(r.text, "统帅") && 0.54 < r.x && r.x < 0.83 && r.y < 0.09) entries.push_back({r.x, r.y});
  }
  // Two entries are as unknown as none.
  if (entries.size() != 1) return false;
  if (!ch->click(entries.front())) return false;
  if (!_gift_claim_visible("commander")) return false;
  if (!ch->click(BTN_COMMANDER_CALENDAR) || !settle(1.0)) return false;
  if (!_gift_page(autopilot::_as_rows(ocr()), "calendar")) {
    log("统帅日历：未确认展开页，保守跳过，后续补充截图");
    return false;
  }
  if (!_gift_claim_visible("calendar")) return false;
  return _gift_home();
}

GiftRun BountyChoresMixin::claim_daily_gifts() {
  _gift_unconfirmed = false;
  _shop_claimed = 0;
  autopilot::GiftTally tally;
  if (on_state) on_state(autopilot::RunState::running, "统帅礼包 · 领取免费奖励");
  const bool ok = _claim_commander_gifts();
  tally.claimed = _shop_claimed;
  if (!alive()) return {false, "统帅礼包已停止", tally};
  if (!ok) log("统帅礼包：未全部确认完成");
  if (!_gift_home()) {
    tally.unsafe = true;
    return {false, "统帅礼包：领取后未能安全返回主界面，停止后续调度", tally};
  }
  return ok ? GiftRun{true, "统帅礼包：已检查", tally} : GiftRun{false, "统帅礼包：页面未确认，请查看日志", tally};
}

}  // namespace bounty_chores
