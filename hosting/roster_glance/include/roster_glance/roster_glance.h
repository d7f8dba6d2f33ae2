#pragma once
// 只读账号时间表。时间使用 Unix 秒；查看状态不会触发 OCR 或游戏操作。
//
// One account snapshot of the hosting page (a mapping; every key optional)
// as timetable lines: the sidebar queues with their in-game deadlines, the
// tasks the plan has on with their next check and last result, and the
// planned reminders. Pure functions; any thread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace roster_glance {

// A deadline as its local clock text and the time left, rounded up.
// Null, an empty text or list, false or 0 is "时间未读到"; true is the time
// 1; any other value that is not a number throws std::invalid_argument.
std::string time_text(const nlohmann::json& at, double now);

// Throws std::invalid_argument for a plan item without `name` or
// `check_at`, or without `state` while the account is not paused.
std::vector<std::string> details(const nlohmann::json& snapshot, bool paused, double now);

}  // namespace roster_glance
