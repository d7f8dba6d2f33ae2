#pragma once
// Running-time statistics of hosting tasks, summed per key and rendered with
// the longest total first.

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace duty_health {

struct TaskStats {
  double total = 0.0;  // seconds
  int runs = 0;
  double longest = 0.0;  // seconds
  bool operator==(const TaskStats&) const = default;
};

class TaskTimer {
 public:
  TaskTimer() = default;
  TaskTimer(const TaskTimer&) = delete;
  TaskTimer& operator=(const TaskTimer&) = delete;

  void record(const std::string& key, double seconds);
  // Stats of a key; (0, 0, 0) for a key never recorded.
  TaskStats stats(const std::string& key) const;
  // Keys with their stats in the order they were first recorded.
  std::vector<std::pair<std::string, TaskStats>> entries() const;
  // One line per key, largest total first, ties in first-recorded order:
  // "key：3 次，共 95 秒，平均 31.8 秒，最长 42 秒".
  std::vector<std::string> summary() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, TaskStats>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace duty_health
