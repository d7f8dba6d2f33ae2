// The explore (idle) income: through the sidebar's daily entry when it is
// ready, else through the bottom explore tab and the idle-income dialog. A
// claim counts only once it was seen to take and the home screen is back.

#include "autopilot/chores_daily.h"
#include "autopilot/session.h"
#include "common/clock.h"

namespace autopilot {

void SessionCore::_note_explore_claim() {
  // The controller counts the claims; the session reports only when and what.
  const ClaimRecord record{0, common::clock_text(common::now(), "%H:%M:%S"), "已领取"};
  result.explore_claim = record;
  on_claim(record);
}

common::TaskResult SessionCore::claim_explore() {
  const std::vector<std::string> ready(EXPLORE_READY_WORDS.begin(), EXPLORE_READY_WORDS.end());
  if (_click_town_entry({"探险挂机收益"}, ready, false, std::vector<std::string>{"daily"})) {
    for (int round = 0; round < EXPLORE_ENTRY_READS; ++round) {
      if (!alive()) return {false, "探险领取已停止"};
      auto lines = ocr();
      const std::string kind = lines ? classify(*lines) : "unknown";
      if (kind == "idle_reward") return _claim_idle_reward_dialog(*lines);
      if (kind == "explore") return _claim_from_explore_page(*lines);
      // The entry claimed at once and shows the reward layer.
      if (lines && !lines->empty() && (_is_intel_reward(lines) || _rows_hold_any(lines, EXPLORE_REWARD_WORDS))) {
        if (!ch->click(EXPLORE_REWARD_CLOSE) || !settle(0.6)) return {false, "探险领取奖励关闭已停止"};
        if (!back_home() || !alive()) return {false, "探险领取收尾未完成或已停止"};
        _note_explore_claim();
        return {true, "探险 / 挂机收益已从侧边栏确认领取，9小时后再领下一轮"};
      }
      if (!sleep(0.45)) return {false, "探险领取已停止"};
    }
    log("探险领取：侧边栏点击后未直接打开挂机收益弹窗，回退底部探险入口");
  }
  if (!back_home()) return {false, "没回到玩家主界面"};
  // A tap that did not go out shows in the wait that follows.
  static_cast<void>(ch->click(board_point(diurnal_board::BTN_EXPLORE)));
  auto page = wait_screen("explore", 4.0);
  if (!page) return {false, "没进入探险页"};
  return _claim_from_explore_page(*page);
}

common::TaskResult SessionCore::_claim_from_explore_page(const OcrLines& lines) {
  const FracPoint at =
      find_text_center(lines, {"领取"}, EXPLORE_CLAIM_REGION).value_or(board_point(diurnal_board::BTN_EXPLORE_CLAIM));
  if (!ch->click(at) || !settle(0.7)) return {false, "探险领取已停止或点击失败"};
  auto dialog = wait_screen("idle_reward", 3.0);
  if (!dialog) {
    static_cast<void>(back_home());
    return {false, "未出现挂机收益弹窗，未确认领取；本轮跳过，继续其他待办"};
  }
  return _claim_idle_reward_dialog(*dialog);
}

common::TaskResult SessionCore::_claim_idle_reward_dialog(const OcrLines& lines) {
  // Never a fixed point here: a tap beside the button would close the
  // dialog and look like a claim.
  const auto at = find_text_center(lines, {"领取"}, IDLE_CLAIM_REGION);
  if (!at) {
    static_cast<void>(back_home());
    return {false, "挂机收益弹窗未识别到领取按钮，本轮跳过"};
  }
  if (!ch->click(*at) || !settle(0.8)) return {false, "挂机收益领取已停止或点击失败"};
  auto after = ocr();
  if (!after || after->empty() || classify(*after) == "idle_reward") {
    static_cast<void>(back_home());
    return {false, "挂机收益领取后未确认弹窗退出，本轮跳过"};
  }
  if (!back_home() || !alive()) return {false, "探险领取收尾未完成或已停止"};
  _note_explore_claim();
  return {true, "探险 / 挂机收益已确认领取，9小时后再领下一轮"};
}

}  // namespace autopilot
