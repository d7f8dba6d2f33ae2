#pragma once
// What the account detail panel shows, as plain text: countdown clocks,
// short queue names, resource amounts and the countdowns that do not reset
// at midnight. Pure functions; no Qt, no controller state.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/queue_item.h"
#include "diurnal_board/daily_page.h"

namespace frontdesk::hosting {

inline constexpr double EXPLORE_CYCLE = 32400;

// "1天01:01:01", or "01:01:01" under a day; halves round to even, below 0 is 0.
std::string _clock_dhms(double seconds);

// 压缩右侧倒计时左列名称，如「行军队列8级废弃煤矿场采集中」→「8级煤矿」。
std::string _short_timer_label(std::string_view title, std::string_view status);

// A read amount from here up is no reading.
inline constexpr double MAX_RESOURCE_AMOUNT = 1e18;

// An amount as the resource overview showed it, in 亿 (or whole 万, or the
// plain number when small); "—" for nothing or an amount that does not fit;
// a text that does not begin with a number comes back trimmed.
std::string _format_resource_amount(std::optional<std::string_view> raw);

struct CountdownRow {
  std::string label;
  std::string val_text;
  bool ready = false;
  bool operator==(const CountdownRow&) const = default;
};

// The parts of an account snapshot the countdown list reads.
struct TimerSources {
  autopilot::QueueItems town;
  autopilot::QueueItems wild;
  std::vector<std::pair<std::string, std::optional<double>>> training_timers;  // in stored order
  nlohmann::json daily_progress = nlohmann::json::object();
  std::optional<double> explore_claimed_at;
};

// 只收集非 24:00 日重置的真实倒计时（如练兵、建筑、研发、采矿、宠物寻宝、招募、9小时探险）。
// Due entries first, then running ones, shortest first.
std::vector<CountdownRow> collect_non_midnight_timers(const TimerSources& snap, double now);

// ---- check reminders

// (level, text); level "warn", "info" or "ok".
struct Reminder {
  std::string level;
  std::string text;
  bool operator==(const Reminder&) const = default;
};

inline constexpr const char* REMINDER_ALL_PAUSED = "提示：托管已暂停，点「继续」后恢复自动操作";
inline constexpr const char* REMINDER_PICK_ACCOUNT = "点击中间列表中的账号，在这里查看资源、倒计时和待检查提醒";

// What the reminders read of an account: its snapshot copies and the state
// of the engine that serves it, gathered by the caller.
struct ReminderSources {
  bool account = false;  // false: no account is focused
  bool blocked = false;
  bool paused = false;
  bool all_paused = false;  // the page's 暂停: every account waits, none on its own
  // Labels of the account's tasks still paused after failures, in the
  // tracker's order; repeats allowed.
  std::vector<std::string> failure_labels;
  nlohmann::json daily_progress = nlohmann::json::object();
  diurnal_board::DailyTaskItems daily_tasks;
  autopilot::QueueItems town;
  bool wild_set = false;
  bool resources_set = false;
  nlohmann::json profile = nlohmann::json::object();
  std::optional<std::map<std::string, bool>> completed_today;
  // Whether a task key is switched on for the account; unset: none is.
  std::function<bool(std::string_view key)> task_enabled;
  bool bear_groups = false;  // a bear squad group is defined
};

// 账号待检查提醒：需要手动看一眼的项目与提示，按规则顺序；从不为空。
std::vector<Reminder> collect_account_reminders(const ReminderSources& src, double now);

}  // namespace frontdesk::hosting
