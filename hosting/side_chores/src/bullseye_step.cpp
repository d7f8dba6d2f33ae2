#include <string>

#include <opencv2/imgproc.hpp>

#include "autopilot/session.h"
#include "side_chores/bullseye.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"
#include "side_chores/value_event.h"

namespace side_chores {
namespace {

constexpr common::FracRegion SIGN_ENTRY_BOX{0.025, 0.3, 0.24, 0.45};
constexpr double SECOND_LOOK_WAIT = 0.45;

// The card carries its check marks on the panel read after the tap; a reward
// layer in between is closed with one tap.
bool mark_confirmed(Session& s, int day) {
  auto rows = read_until(s, [](const common::OcrLines& r) { return sign_panel(r) || reward_page(r); });
  if (rows && !sign_panel(*rows)) {
    if (!tap(s, REWARD_CLOSE)) return false;
    rows = read_until(s, sign_panel);
  }
  if (!rows) return false;
  const auto scaled = resize(visual(s), LAYOUT);
  if (!scaled) return false;
  cv::Mat hsv;
  cv::cvtColor(*scaled, hsv, cv::COLOR_BGR2HSV);
  return sign_checked(hsv, day).value_or(false);
}

}  // namespace

SigninRun bullseye_signin(Session& s) {
  const std::string entry = open_value_event(s, "正中靶心");
  if (entry != "ready") {
    // Not seen is no proof that nothing is there: a failure the run retries.
    s.back_home();
    return {false, "正中靶心：未确认活动入口或页面"};
  }
  const auto page = read_until(s, [](const common::OcrLines& r) { return event_title(r, "正中靶心").has_value(); });
  const auto sign_entry = point(page, {"签到奖励"}, SIGN_ENTRY_BOX);
  if (!tap(s, sign_entry) || !read_until(s, sign_panel)) {
    s.back_home();
    return {false, "正中靶心：未确认签到奖励页面，未点击其他活动按钮"};
  }
  SignChoice choice = sign_choice(visual(s));
  if (!choice.point && !choice.unknown) {
    if (!s.sleep(SECOND_LOOK_WAIT)) return {false, "正中靶心已停止"};
    choice = sign_choice(s.ch->grab());
  }
  if (choice.unknown) {
    s._picture_missing(SIGN_CHECK_TEMPLATE, "正中靶心签到勾选");
    s.back_home();
    return {false, "正中靶心：缺少签到勾选模板，无法判断已签天数，未点击"};
  }
  if (!choice.point) {
    return {s.back_home(), "正中靶心：没有高亮的下一项签到奖励", {false}};
  }
  const std::string day = std::to_string(*choice.day + 1);
  if (!tap(s, choice.point)) {
    s.back_home();
    return {false, "正中靶心：第 " + day + " 天签到奖励点击失败或已停止"};
  }
  if (!mark_confirmed(s, *choice.day)) {
    if (!s.alive()) return {false, "正中靶心已停止"};
    capture_session_error(s);
    s.back_home();
    return {false, "正中靶心：已点击第 " + day + " 天签到奖励，未确认勾选标记，不重复点击"};
  }
  if (!s.back_home()) return {false, "正中靶心：已点击第 " + day + " 天签到奖励，但未确认返回主界面"};
  return {true, "正中靶心：已领取第 " + day + " 天签到奖励", {true}};
}

}  // namespace side_chores
