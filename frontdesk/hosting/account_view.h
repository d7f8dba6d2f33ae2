#pragma once
// What the account detail panel shows, as plain text: countdown clocks,
// short queue names, resource amounts and the countdowns that do not reset
// at midnight. Pure functions; no Qt, no controller state.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/queue_item.h"

namespace frontdesk::hosting {

inline constexpr double EXPLORE_CYCLE = 32400;

// "1天01:01:01", or "01:01:01" under a day; halves round to even, below 0 is 0.
std::string _clock_dhms(double seconds);

// 压缩右侧倒计时左列名称，如「行军队列8级废弃煤矿场采集中」→「8级煤矿」。
std::string _short_timer_label(std::string_view title, std::string_view status);

// An amount as the resource overview showed it, in 亿 (or whole 万, or the
// plain number when small); "—" for nothing; a text that does not begin
// with a number comes back trimmed.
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

}  // namespace frontdesk::hosting
