// The free hero recruit run: the free single recruit of each section, at most
// once each, and the result layers closed without ever paying.

#include <set>
#include <string>
#include <vector>

#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/text.h"

namespace borough_chores {

namespace {

// Any of these on a layer means it asks for keys, diamonds or a purchase.
constexpr std::string_view SPEND_WORDS[] = {"消耗", "花费", "购买", "钻石不足", "钥匙不足", "获取途径", "前往获取"};

}  // namespace

BoroughChoresMixin::RecruitDismiss BoroughChoresMixin::_recruit_dismiss_action(const OcrLines& lines, int blank_tries) {
  if (autopilot::is_exit_confirm(lines)) return {"exit_confirm", std::nullopt};
  auto rows = autopilot::_as_rows(lines);
  std::string joined;
  for (auto& r : rows) {
    r.text = common::remove_spaces(r.text);
    joined += r.text;
  }
  // Joined without a gap: a spend word broken over two rows still counts.
  for (const auto w : SPEND_WORDS)
    if (common::contains(joined, w)) return {"esc", std::nullopt};
  for (const auto& r : rows)
    if (r.y >= 0.06 && r.y <= 0.96 && (r.text == "跳过" || common::contains(r.text, "跳过动画")))
      return {"click", FracPoint{r.x, r.y}};
  for (const auto& r : rows)
    if (r.y >= 0.65 && common::contains_any(r.text, {"点击空白", "点击任意", "点击屏幕"}))
      return {"click", FracPoint{r.x, r.y}};
  for (const auto& r : rows)
    if (r.x >= 0.08 && r.x <= 0.9 && r.y >= 0.68 && r.y <= 0.96 && (r.text == "确定" || r.text == "确认"))
      return {"click", FracPoint{r.x, r.y}};
  // The blank point keeps clear of the key bar at the top.
  if (blank_tries < 2) return {"click", RECRUIT_BLANK};
  return {"esc", std::nullopt};
}

common::TaskResult BoroughChoresMixin::recruit_free() {
  if (!_click_town_entry({"高级招募", "史诗招募", "英雄招募"}, {"免费"})) {
    (void)back_home();
    return {false, "未定位侧边栏免费招募入口，本轮不消耗道具"};
  }
  if (!wait_screen("recruit", 4.0)) {
    (void)back_home();
    return {false, "未确认英雄招募页"};
  }
  int count = 0;
  std::set<bool> used;  // section flags: the lower section lies below 0.8
  // Each section is tapped once; the third cycle only reads the page again.
  for (int cycle = 0; cycle < 3; ++cycle) {
    const OcrLines lines = ocr().value_or(OcrLines{});
    _read_recruit_timers(lines);
    std::vector<FracPoint> open;
    for (const auto& p : _free_recruit_buttons(lines))
      if (!used.count(p.y > 0.8)) open.push_back(p);
    if (open.empty()) {
      if (autopilot::classify(lines) != "recruit") return {false, "招募页面未确认，停止点击"};
      break;
    }
    const FracPoint target = open.front();
    used.insert(target.y > 0.8);
    if (!ch->click(target) || !settle(0.8)) return {false, "免费招募点击失败或已停止"};
    ++count;
    log("免费招募：已点第 " + std::to_string(count) + " 次免费招募");

    int blank_tries = 0;
    bool returned_to_recruit = false;
    for (int pass = 0; pass < 10; ++pass) {
      const auto after = ocr();
      if (!after) {
        if (!alive() || !sleep(0.4)) return {false, "免费招募已停止"};
        continue;
      }
      const std::string kind = autopilot::classify(*after);
      if (kind == "recruit") {
        returned_to_recruit = true;
        break;
      }
      if (kind == "home") break;
      const auto action = _recruit_dismiss_action(*after, blank_tries);
      if (action.kind == "exit_confirm") {
        (void)_cancel_exit_confirm(*after);
        continue;
      }
      bool sent = false;
      if (action.kind == "esc") {
        sent = ch->key("esc");
        blank_tries = 0;
      } else {
        blank_tries = *action.point == RECRUIT_BLANK ? blank_tries + 1 : 0;
        sent = ch->click(*action.point);
      }
      if (!sent) return {false, "招募结果弹窗关闭失败"};
      if (!sleep(0.45)) return {false, "免费招募已停止"};
    }
    if (!returned_to_recruit) break;
  }
  return _recruit_check_sidebar(count);
}

}  // namespace borough_chores
