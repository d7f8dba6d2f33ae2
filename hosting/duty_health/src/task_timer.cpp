#include "duty_health/task_timer.h"

#include <algorithm>

#include <fmt/format.h>

namespace duty_health {

void TaskTimer::record(const std::string& key, double seconds) {
  std::lock_guard lock(mutex_);
  auto [it, added] = index_.try_emplace(key, entries_.size());
  if (added) entries_.emplace_back(key, TaskStats{});
  TaskStats& s = entries_[it->second].second;
  s.total += seconds;
  s.runs += 1;
  s.longest = std::max(s.longest, seconds);
}

TaskStats TaskTimer::stats(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  return it == index_.end() ? TaskStats{} : entries_[it->second].second;
}

std::vector<std::pair<std::string, TaskStats>> TaskTimer::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> TaskTimer::summary() const {
  auto sorted = entries();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
  std::vector<std::string> lines;
  lines.reserve(sorted.size());
  // fmt rounds the stored binary value correctly, so exact halves go to the even digit.
  for (const auto& [key, s] : sorted) {
    lines.push_back(fmt::format("{}：{} 次，共 {:.0f} 秒，平均 {:.1f} 秒，最长 {:.0f} 秒", key, s.runs, s.total,
                                s.total / s.runs, s.longest));
  }
  return lines;
}

}  // namespace duty_health
