// The daily task page as the arena reaches it: opened from home, claimed
// first, then searched card by card down the list.

#include <set>
#include <string>

#include "autopilot/chores_daily.h"
#include "autopilot/feature_pages.h"
#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/text.h"
#include "diurnal_board/daily_page.h"

namespace borough_chores {

namespace {

bool is_daily(const std::optional<OcrLines>& lines) { return lines && autopilot::classify(*lines) == "daily"; }

}  // namespace

BoroughChoresMixin::DailyPage BoroughChoresMixin::_open_daily_page() {
  if (!back_home()) return {std::nullopt, "没回到玩家主界面"};
  if (!ch->click(autopilot::board_point(diurnal_board::BTN_SCROLL_HOME))) return {std::nullopt, "每日任务入口点击失败"};
  auto lines = wait_screen({"chapter", "growth", "daily"}, 4.0);
  if (!lines) return {std::nullopt, "没打开任务界面"};
  const std::string kind = autopilot::classify(*lines);
  if (kind == "chapter" || kind == "growth") {
    // The task screen opened on another tab: the daily tab is found by its
    // one bottom label, never tapped at a fixed point.
    const auto band = autopilot::DAILY_TAB_BAND;
    std::optional<FracPoint> tab;
    for (int attempt = 0; attempt < 3 && !tab; ++attempt) {
      std::vector<FracPoint> hits;
      for (const auto& row : autopilot::_as_rows(lines))
        if (common::remove_spaces(row.text) == "每日任务" && band.x1 < row.x && row.x < band.x2 && band.y1 < row.y &&
            row.y < band.y2)
          hits.push_back({row.x, row.y});
      if (hits.size() == 1) {
        tab = hits.front();
        break;
      }
      if (!sleep(0.5)) return {std::nullopt, "已停止"};
      lines = ocr();
    }
    if (!tab || !ch->click(*tab)) return {std::nullopt, "未唯一识别底部每日任务页签"};
    lines = wait_screen("daily", 4.0);
  }
  if (!is_daily(lines)) return {std::nullopt, "没进入每日任务页: " + autopilot::summarize(lines.value_or(OcrLines{}))};
  return {lines, ""};
}

std::optional<diurnal_board::DailyTaskItem> BoroughChoresMixin::_find_daily_task(OcrLines lines,
                                                                                 const std::string& word) {
  if (const auto claim = autopilot::find_text_center(lines, {"一键领取"}, {0.2, 0.72, 0.8, 0.94})) {
    log("每日任务：先一键领取");
    if (ch->click(*claim) && settle(0.8) && _close_daily_reward()) {
      auto fresh = ocr();
      if (!is_daily(fresh)) return std::nullopt;
      lines = *fresh;
    }
  }
  std::set<std::string> seen;
  for (int k = 0; k <= diurnal_board::MAX_DAILY_SCROLL; ++k) {
    const auto records = diurnal_board::parse_daily_tasks(lines);
    for (const auto& r : records)
      if (common::contains(r.name, word)) return r;
    std::set<std::string> names;
    for (const auto& r : records) names.insert(r.name);
    // The same cards again: the list did not move, its end is reached.
    bool all_seen = !names.empty();
    for (const auto& n : names) all_seen = all_seen && seen.count(n) > 0;
    if (k > 0 && all_seen) return std::nullopt;
    seen.insert(names.begin(), names.end());
    if (k == diurnal_board::MAX_DAILY_SCROLL) return std::nullopt;
    if (!_precise_swipe(autopilot::board_point(diurnal_board::DAILY_SWIPE_FROM),
                        autopilot::board_point(diurnal_board::DAILY_SWIPE_TO), diurnal_board::DAILY_SWIPE_DURATION,
                        diurnal_board::DAILY_SWIPE_STEPS))
      return std::nullopt;
    (void)settle(1.2);
    auto fresh = ocr();
    if (!is_daily(fresh)) return std::nullopt;
    lines = *fresh;
  }
  return std::nullopt;
}

}  // namespace borough_chores
