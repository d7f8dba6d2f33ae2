// The dawn return gift from its sidebar entry.

#include <string>
#include <vector>

#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/text.h"

namespace borough_chores {

bool BoroughChoresMixin::_dawn_title(const autopilot::OcrRows& rows) {
  for (const auto& r : rows)
    if (common::contains(r.text, "晨曦回礼") && r.y > 0.1 && r.y < 0.25) return true;
  return false;
}

std::vector<FracPoint> BoroughChoresMixin::_dawn_buttons(const autopilot::OcrRows& rows) {
  std::vector<FracPoint> out;
  for (const auto& r : rows) {
    const std::string t = common::remove_spaces(r.text);
    if ((t == "一键领取" || t == "领取") && r.x > 0.3 && r.x < 0.7 && r.y > 0.64 && r.y < 0.79)
      out.push_back({r.x, r.y});
  }
  return out;
}

common::TaskResult BoroughChoresMixin::claim_dawn_gift() {
  if (!_click_town_entry({"晨曦回礼"}, {"已完成", "可领取"})) {
    if (_entry_gone_for_today() && _sidebar_hide_completed) {
      (void)back_home();
      return {true, "侧栏已没有晨曦回礼入口（已领取或隐藏），无需处理"};
    }
    _capture_error_snapshot();
    if (!town_entry().last_state.empty()) log("晨曦回礼侧栏最后状态：" + town_entry().last_state);
    (void)back_home();
    return {false, "未定位可领取的晨曦回礼"};
  }
  std::optional<FracPoint> button;
  for (int attempt = 0; attempt < 10 && !button; ++attempt) {
    const auto rows = autopilot::_as_rows(ocr());
    // Two buttons are no button: the one to tap is not known.
    if (const auto found = _dawn_buttons(rows); _dawn_title(rows) && found.size() == 1) {
      button = found.front();
    } else if (!sleep(0.5)) {
      return {false, "晨曦回礼已停止"};
    }
  }
  if (!button) {
    (void)back_home();
    return {false, "未确认晨曦回礼一键领取按钮，未点击"};
  }
  if (!ch->click(*button) || !settle(1.2)) return {false, "晨曦回礼领取按钮点击失败或已停止"};
  for (int read = 0; read < 10; ++read) {
    const auto lines = ocr();
    if (lines && !lines->empty() && _dawn_buttons(autopilot::_as_rows(*lines)).empty()) {
      if (_dismiss_supply_popup()) return {true, "晨曦回礼：已领取并返回主界面"};
      return {false, "晨曦回礼领取后弹窗未关闭"};
    }
    if (!sleep(0.5)) return {false, "晨曦回礼领取确认已停止"};
  }
  (void)back_home();
  return {false, "晨曦回礼点击后未确认领取，不重复点击"};
}

}  // namespace borough_chores
