// The daily task list read screen by screen, for the account status scan.

#include <algorithm>
#include <set>
#include <utility>

#include "autopilot/chores_daily.h"
#include "autopilot/session.h"
#include "common/clock.h"
#include "common/text.h"
#include "common/countdown.h"

namespace autopilot {

namespace {

bool is_daily(const std::optional<OcrLines>& lines) { return lines && !lines->empty() && classify(*lines) == "daily"; }

// The progress is full when the value reaches the highest milestone and that
// milestone is the day's full 325 points.
bool progress_full(const diurnal_board::DailyProgress& progress) {
  auto current = daily_points(progress.current);
  std::vector<long long> marks;
  for (const auto& m : progress.marks)
    if (auto v = common::parse_int(m)) marks.push_back(*v);
  if (!current || marks.empty()) return false;
  const long long top = *std::max_element(marks.begin(), marks.end());
  return *current >= top && top >= DAILY_FULL_POINTS;
}

}  // namespace

common::TaskResult SessionCore::read_daily(bool claim, bool force) {
  if (!force && common::now() < daily_skip_until) return {true, "每日任务本周期已处理，跳过重复扫描"};
  if (!back_home()) return {false, "没回到玩家主界面"};
  auto entry = _open_entry_screen(board_point(diurnal_board::BTN_SCROLL_HOME), "每日任务入口", TASK_PAGE_SCREENS,
                                  "任务界面未打开，仍在主界面，重新点击每日任务入口", 4.0);
  if (!entry.lines) return {false, "没打开任务界面"};
  auto tab = _enter_daily_tab(entry.lines);
  if (!tab.ok) return {false, tab.error};
  std::optional<OcrLines> lines = tab.lines;
  if (!lines || classify(*lines) != "daily")
    return {false, "没进入每日任务页: " + summarize(lines.value_or(OcrLines{}))};

  const auto claim_all = daily_claim_button(lines);
  _report_daily({{"claimable", claim_all.has_value()}});
  if (claim && claim_all) {
    if (auto failed = _claim_daily_tap(*claim_all)) return {false, *failed};
    lines = ocr();
    _report_daily({{"claimable", daily_claim_button(lines).has_value()}});
  }
  if (!is_daily(lines)) return {false, "领取后未确认每日任务页，不更新完成状态"};
  const auto progress = diurnal_board::parse_daily_progress(*lines);
  const bool still_claimable = daily_claim_button(lines).has_value();
  const bool full = progress_full(progress);

  diurnal_board::DailyTaskItems all_items;
  std::set<std::pair<std::string, std::string>> seen;
  int empty = 0;
  for (int k = 0; k <= diurnal_board::MAX_DAILY_SCROLL; ++k) {
    if (!alive()) break;
    if (k == 0) _report_daily(daily_progress_json(diurnal_board::parse_daily_progress(*lines)));
    int added = 0;
    for (auto& item : diurnal_board::parse_daily_tasks(*lines)) {
      if (!seen.insert({item.name, item.state}).second) continue;
      all_items.push_back(std::move(item));
      ++added;
    }
    on_tasks(daily_tasks_json(all_items));
    log("每日任务第 " + std::to_string(k + 1) + " 屏: 新增 " + std::to_string(added) + " 项 (累计 " +
        std::to_string(all_items.size()) + ")");
    empty = (added == 0 && k > 0) ? empty + 1 : 0;
    if (k >= diurnal_board::MAX_DAILY_SCROLL || empty >= 2) break;
    if (on_state) on_state(RunState::running, "第 " + std::to_string(k + 2) + " 屏 · 慢慢下拉中…");
    if (!_precise_swipe(board_point(diurnal_board::DAILY_SWIPE_FROM), board_point(diurnal_board::DAILY_SWIPE_TO),
                        diurnal_board::DAILY_SWIPE_DURATION, diurnal_board::DAILY_SWIPE_STEPS))
      break;
    settle(1.2);
    lines = ocr();
    if (!lines || classify(*lines) != "daily") break;
  }

  if (!back_home()) return {false, "每日任务扫描后未返回主界面"};
  const auto seconds = common::_queue_seconds(progress.refresh);
  const bool any_claimable = std::any_of(all_items.begin(), all_items.end(),
                                         [](const diurnal_board::DailyTaskItem& i) { return i.state == "可领取"; });
  const bool settled = claim && !still_claimable && !any_claimable;
  const double now = common::now();
  const double done_until = (full && settled && seconds && *seconds > 0) ? now + *seconds : 0.0;
  _report_daily({{"daily_checked_at", now},
                 {"daily_badge", still_claimable},
                 {"claimable", still_claimable},
                 {"daily_done_until", done_until}});
  return {true, "每日任务共 " + std::to_string(all_items.size()) + " 项"};
}

}  // namespace autopilot
