#include "roster_glance/roster_glance.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "common/clock.h"

namespace roster_glance {
namespace {

using nlohmann::json;

// Missing, null, empty, false and 0 all mean the time was never read.
bool unread(const json& v) {
  if (v.is_null()) return true;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_number()) return v.get<double>() == 0;
  if (v.is_boolean()) return !v.get<bool>();
  return v.empty();
}

// A stored true or false is the number 1 or 0.
double seconds_of(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (!v.is_number()) throw std::invalid_argument("时间不是数字: " + v.dump());
  return v.get<double>();
}

using common::clock_text;
constexpr const char* STAMP_FORMAT = "%m-%d %H:%M:%S";

const json& field(const json& obj, const char* key) {
  static const json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// The text of a field; empty for a missing, null or non-text value.
std::string text_of(const json& obj, const char* key) {
  const json& v = field(obj, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string first_text(const json& row, std::initializer_list<const char*> keys, const char* fallback) {
  for (const char* k : keys) {
    std::string t = text_of(row, k);
    if (!t.empty()) return t;
  }
  return fallback;
}

const json& required(const json& item, const char* key) {
  const json& v = field(item, key);
  if (!item.is_object() || !item.contains(key)) throw std::invalid_argument(std::string("计划项缺少 ") + key);
  return v;
}

std::string plain(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

std::string time_text(const json& at, double now) {
  if (unread(at)) return "时间未读到";
  const double t = seconds_of(at);
  const double diff = std::ceil(t - now);
  const long long left = diff > 0 ? static_cast<long long>(diff) : 0;
  const std::string clock = clock_text(t, STAMP_FORMAT);
  if (left <= 0) return clock + " · 已到点，待确认";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", left / 3600, (left / 60) % 60, left % 60);
  return clock + " · 剩 " + buf;
}

std::vector<std::string> details(const json& snapshot, bool paused, double now) {
  std::vector<std::string> lines{"队列（游戏内预计时间）"};
  for (const auto& [key, title] : {std::pair{"town", "城镇"}, std::pair{"wild", "野外"}}) {
    const json& rows = field(snapshot, key);
    if (!rows.is_array() || rows.empty()) {
      lines.push_back(std::string(title) + "：暂无识别记录");
      continue;
    }
    for (const json& row : rows) {
      const std::string name = first_text(row, {"name", "group"}, "未命名队列");
      const std::string status = first_text(row, {"status"}, "状态未读到");
      const json& observed = field(row, "_observed_at");
      const std::string when = unread(observed) ? "时间未知" : clock_text(seconds_of(observed), STAMP_FORMAT);
      const json& deadline = field(row, "_deadline");
      const std::string due = unread(deadline) ? "没有已知到期时间" : time_text(deadline, now);
      lines.push_back(std::string(title) + " · " + name + "：" + status + "（上次读取 " + when + "） · " + due);
    }
  }

  lines.emplace_back("已开启的任务（助手计划，不是完成时间）");
  const json& plan = field(snapshot, "task_plan");
  const json& results = field(snapshot, "last_results");
  if (plan.is_array()) {
    for (const json& item : plan) {
      const std::string name = plain(required(item, "name"));
      const json& check_at = required(item, "check_at");
      std::string line = name + "：" + (paused ? std::string("已暂停，不执行") : plain(required(item, "state")));
      if (!paused && !unread(check_at)) line += " · " + time_text(check_at, now);
      lines.push_back(line);
      const json& last = field(results, text_of(item, "key").c_str());
      if (last.is_array() && last.size() >= 2) {
        lines.push_back("    上次 " + clock_text(seconds_of(last[0]), STAMP_FORMAT) + "：" + plain(last[1]));
      }
    }
  }

  if (!paused) {
    const json& alarms = field(snapshot, "alarms");
    if (alarms.is_array()) {
      for (const json& a : alarms) {
        if (!a.is_array() || a.empty()) continue;
        const json& at = a.size() > 1 ? a[1] : json();
        lines.push_back("计划提醒 · " + plain(a[0]) + "：" + time_text(at, now));
      }
    }
  }
  return lines;
}

}  // namespace roster_glance
