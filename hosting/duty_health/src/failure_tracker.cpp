#include "duty_health/failure_tracker.h"

#include "common/clock.h"

namespace duty_health {

namespace {
constexpr int PAUSE_AT = 3;
}  // namespace

void FailureTracker::forget(const TaskKey& key) {
  paused_.erase(key);
  counts_.erase(key);
}

FailureOutcome FailureTracker::record(const TaskKey& key, bool ok, std::optional<double> now,
                                      std::optional<double> pause_until) {
  const double t = now ? *now : common::now();
  std::lock_guard lock(mutex_);
  // An expired pause goes together with its count, so the next failure is a first one.
  if (auto it = paused_.find(key); it != paused_.end() && t >= it->second) forget(key);
  if (ok) {
    forget(key);
    return {1, false};
  }
  const int count = ++counts_[key];
  if (count >= PAUSE_AT) {
    paused_[key] = (pause_until && *pause_until > t) ? *pause_until : _midnight(t);
    return {1, true};
  }
  return {count == 2 ? 2 : 1, false};
}

bool FailureTracker::is_paused(const TaskKey& key, std::optional<double> now) {
  const double t = now ? *now : common::now();
  std::lock_guard lock(mutex_);
  auto it = paused_.find(key);
  if (it == paused_.end()) return false;
  if (t < it->second) return true;
  forget(key);
  return false;
}

std::map<TaskKey, int> FailureTracker::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::map<TaskKey, double> FailureTracker::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

std::optional<double> FailureTracker::pause_end(const TaskKey& key) const {
  std::lock_guard lock(mutex_);
  auto it = paused_.find(key);
  if (it == paused_.end()) return std::nullopt;
  return it->second;
}

double FailureTracker::_midnight(double now) { return common::next_local_midnight(now); }

}  // namespace duty_health
