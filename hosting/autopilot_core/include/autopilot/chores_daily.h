#pragma once
// What the daily task claim, the daily list scan and the explore claim share:
// the regions they search, the reward layer test and the task list as the
// progress callbacks carry it.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/geometry.h"
#include "common/ocr_line.h"
#include "diurnal_board/daily_page.h"

namespace autopilot {

// ---- daily task page -------------------------------------------------------
// Points of the daily progress bar that mean the day's progress is full.
inline constexpr int DAILY_FULL_POINTS = 325;
inline constexpr common::FracRegion DAILY_CLAIM_REGION{0.2, 0.72, 0.8, 0.94};
inline constexpr std::string_view DAILY_CLAIM_WORD = "一键领取";
// The bottom "每日任务" tab label lies strictly inside this band.
inline constexpr common::FracRegion DAILY_TAB_BAND{0.05, 0.82, 0.95, 0.96};
inline constexpr std::array<std::string_view, 3> TASK_PAGE_SCREENS = {"chapter", "growth", "daily"};

// A point of the diurnal_board tables.
inline common::FracPoint board_point(diurnal_board::Point p) { return {p.first, p.second}; }
// The one-tap claim button inside DAILY_CLAIM_REGION; none without lines.
std::optional<common::FracPoint> daily_claim_button(const std::optional<common::OcrLines>& lines);
// The progress value as a count of points when it is all decimal digits.
std::optional<long long> daily_points(const std::string& current);
// The progress bar shows the full day: a value of at least 325 points.
bool daily_complete(const std::string& current);

// One task card as on_tasks carries it: {name, cur, total, state, at}, null
// for no value, `at` as [x, y].
nlohmann::json daily_task_json(const diurnal_board::DailyTaskItem& item);
nlohmann::json daily_tasks_json(const diurnal_board::DailyTaskItems& items);
// The cards back from that record; a malformed card or field is left out.
diurnal_board::DailyTaskItems daily_tasks_from_json(const nlohmann::json& record);
// The progress record as on_progress carries it: {refresh, current, marks, raw}.
nlohmann::json daily_progress_json(const diurnal_board::DailyProgress& progress);

// ---- reward layer ----------------------------------------------------------
// A reward layer shows: "获得奖励" or "恭喜获得" above y 0.38, or a row below
// y 0.75 that, without white space, holds "点击任意位置退出", "点击任意" or
// "点击空白".
bool _is_intel_reward(const common::OcrLines& lines);
bool _is_intel_reward(const std::optional<common::OcrLines>& lines);
// Any row, without white space, holds one of `words`.
bool _rows_hold_any(const std::optional<common::OcrLines>& lines, std::span<const std::string_view> words);

// ---- explore and idle income -------------------------------------------------
inline constexpr std::array<std::string_view, 7> EXPLORE_READY_WORDS = {"已达上限", "达上限", "已满",  "储满",
                                                                        "容量已满", "可领取", "已完成"};
inline constexpr std::array<std::string_view, 4> EXPLORE_REWARD_WORDS = {"恭喜获得", "获得奖励", "点击空白",
                                                                         "点击任意"};
inline constexpr common::FracPoint EXPLORE_REWARD_CLOSE{0.5, 0.88};
inline constexpr common::FracRegion EXPLORE_CLAIM_REGION{0.7, 0.55, 0.99, 0.8};
inline constexpr common::FracRegion IDLE_CLAIM_REGION{0.3, 0.62, 0.72, 0.82};
inline constexpr int EXPLORE_ENTRY_READS = 8;

}  // namespace autopilot
