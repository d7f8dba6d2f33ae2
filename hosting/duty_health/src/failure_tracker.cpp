#include "duty_health/failure_tracker.h"

#include <algorithm>

#include "common/clock.h"

namespace duty_health {

namespace {
constexpr int PAUSE_AT = 3;
}  // namespace

std::vector<std::pair<TaskKey, double>>::iterator FailureTracker::find_pause(const TaskKey& key) {
  return std::find_if(paused_.begin(), paused_.end(), [&](const auto& p) { return p.first == key; });
}

void FailureTracker::forget(const TaskKey& key) {
  if (auto it = find_pause(key); it != paused_.end()) paused_.erase(it);
  counts_.erase(key);
}

FailureOutcome FailureTracker::record(const TaskKey& key, bool ok, std::optional<double> now,
                                      std::optional<double> pause_until) {
  const double t = now ? *now : common::now();
  std::lock_guard lock(mutex_);
  // An expired pause goes together with its count, so the next failure is a first one.
  if (auto it = find_pause(key); it != paused_.end() && t >= it->second) forget(key);
  if (ok) {
    forget(key);
    return {1, false};
  }
  const int count = ++counts_[key];
  if (count >= PAUSE_AT) {
    const double end = (pause_until && *pause_until > t) ? *pause_until : _midnight(t);
    if (auto it = find_pause(key); it != paused_.end())
      it->second = end;
    else
      paused_.emplace_back(key, end);
    return {1, true};
  }
  return {count == 2 ? 2 : 1, false};
}

bool FailureTracker::is_paused(const TaskKey& key, std::optional<double> now) {
  const double t = now ? *now : common::now();
  std::lock_guard lock(mutex_);
  auto it = find_pause(key);
  if (it == paused_.end()) return false;
  if (t < it->second) return true;
  forget(key);
  return false;
}

std::map<TaskKey, int> FailureTracker::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::vector<std::pair<TaskKey, double>> FailureTracker::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

std::optional<double> FailureTracker::pause_end(const TaskKey& key) const {
  std::lock_guard lock(mutex_);
  for (const auto& [k, end] : paused_)
    if (k == key) return end;
  return std::nullopt;
}

double FailureTracker::_midnight(double now) { return common::next_local_midnight(now); }

}  // namespace duty_health
