#include <string>

#include "autopilot/session.h"
#include "side_chores/bullseye.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"
#include "side_chores/value_event.h"

namespace side_chores {
namespace {

constexpr common::FracRegion SIGN_ENTRY_BOX{0.025, 0.3, 0.24, 0.45};
constexpr double SECOND_LOOK_WAIT = 0.45;

}  // namespace

SigninRun bullseye_signin(Session& s) {
  const std::string entry = open_value_event(s, "正中靶心");
  if (entry != "ready") {
    // No event entry or tab: nothing claimable was seen.
    const autopilot::SigninTally seen = entry == "absent" ? autopilot::SigninTally{false} : autopilot::SigninTally{};
    const bool home = s.back_home();
    return {home && entry == "absent", "正中靶心：未确认活动入口或页面", seen};
  }
  const auto page = read_until(s, [](const common::OcrLines& r) { return event_title(r, "正中靶心").has_value(); });
  const auto sign_entry = point(page, {"签到奖励"}, SIGN_ENTRY_BOX);
  if (!tap(s, sign_entry) || !read_until(s, sign_panel)) {
    s.back_home();
    return {false, "正中靶心：未确认签到奖励页面，未点击其他活动按钮"};
  }
  // Without a usable check-mark picture the reading raises, and the run
  // ends here with its error.
  SignChoice choice = sign_choice(visual(s));
  if (!choice.point) {
    if (!s.sleep(SECOND_LOOK_WAIT)) return {false, "正中靶心已停止"};
    choice = sign_choice(s.ch->grab());
  }
  if (!choice.point) {
    return {s.back_home(), "正中靶心：没有高亮的下一项签到奖励", {false}};
  }
  const std::string day = std::to_string(*choice.day + 1);
  if (!tap(s, choice.point)) {
    s.back_home();
    return {false, "正中靶心：第 " + day + " 天签到奖励点击失败或已停止"};
  }
  if (!s.back_home()) return {false, "正中靶心：已点击第 " + day + " 天签到奖励，但未确认返回主界面"};
  return {true, "正中靶心：已领取第 " + day + " 天签到奖励", {true}};
}

}  // namespace side_chores
