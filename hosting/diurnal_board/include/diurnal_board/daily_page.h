#pragma once
// The task page's daily tab and the explore page: their buttons as ratios of
// the game picture (measured at 467x830) and pure readers of their OCR rows.
// Nothing here captures, taps or keeps state.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ocr_line.h"

namespace diurnal_board {

using Point = std::pair<double, double>;

inline constexpr Point BTN_SCROLL_HOME{0.075, 0.82};
inline constexpr Point BTN_EXPLORE{0.105, 0.955};
inline constexpr Point BTN_TAB_DAILY{0.831, 0.886};
inline constexpr Point BTN_TASK_CLOSE{0.954, 0.098};
inline constexpr Point BTN_DAILY_CLAIM_ALL{0.507, 0.804};
inline constexpr Point BTN_EXPLORE_CLAIM{0.864, 0.677};
inline constexpr Point BTN_IDLE_CLAIM{0.507, 0.722};
inline constexpr Point BTN_EXPLORE_BACK{0.055, 0.031};
// One swipe moves the daily list up by 0.30 of the picture height.
inline constexpr Point DAILY_SWIPE_FROM{0.5, 0.72};
inline constexpr Point DAILY_SWIPE_TO{0.5, 0.42};
inline constexpr double DAILY_SWIPE_DURATION = 1.2;
inline constexpr int DAILY_SWIPE_STEPS = 30;
inline constexpr int MAX_DAILY_SCROLL = 12;
inline constexpr std::pair<double, double> TASK_Y{0.34, 0.78};
inline constexpr std::pair<double, double> TASK_TITLE_X{0.05, 0.58};
inline constexpr const char* BTN_WORDS[] = {"领取", "前往"};
inline constexpr const char* SKIP_WORDS[] = {"一键领取", "领取",     "前往",     "奖励",   "章节任务",
                                             "成长任务", "每日任务", "下次刷新", "排行榜", "探险"};
// The progress count of a task card, such as (1/1) or （3/5）.
inline constexpr const char* PROG_PATTERN = R"([（(]\s*(\d+)\s*/\s*(\d+)\s*[)）])";
// What a task card's name would make the page do: nothing yet, every card is
// only read.
inline const std::map<std::string, std::string> TASK_ACTIONS{};

// The daily tab's top bar and progress bar, every value as OCR read it;
// "—" for an unread refresh or current value.
struct DailyProgress {
  std::string refresh = "—";
  std::string current = "—";
  std::vector<std::string> marks;
  std::string raw;
  bool operator==(const DailyProgress&) const = default;
};

DailyProgress parse_daily_progress(const common::OcrLines& lines);
inline DailyProgress parse_daily_progress(const std::optional<common::OcrLines>& lines) {
  return lines ? parse_daily_progress(*lines) : DailyProgress{};
}

// One card of the daily task list.
struct DailyTaskItem {
  std::string name;
  std::optional<long long> cur;
  std::optional<long long> total;
  std::string state;        // "可领取", "未完成" or "已完成"
  std::optional<Point> at;  // the card's button; none for a finished card
  bool operator==(const DailyTaskItem&) const = default;
};

using DailyTaskItems = std::vector<DailyTaskItem>;

DailyTaskItems parse_daily_tasks(const common::OcrLines& lines);
inline DailyTaskItems parse_daily_tasks(const std::optional<common::OcrLines>& lines) {
  return lines ? parse_daily_tasks(*lines) : DailyTaskItems{};
}

// The tasks not done (done false), or the claimable and finished ones, one per line.
std::string format_daily_tasks(const DailyTaskItems& items, bool done = false);

namespace detail {
// A character of the CJK Unified Ideographs block (U+4E00 to U+9FFF).
bool _has_cjk(std::string_view text);
bool is_title(std::string_view text, double x, double y);
}  // namespace detail

}  // namespace diurnal_board
