#pragma once
// Consecutive-failure back-off of hosting tasks, per account and task. The
// second failure in a row asks for a doubled retry interval, the third pauses
// the task until a time the caller names or else until local midnight. Held
// in memory only: a restart forgets every count and pause.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace duty_health {

// (account title, task key), as the hosting controller keys its tasks.
using TaskKey = std::pair<std::string, std::string>;

// What one recorded outcome asks of the caller.
struct FailureOutcome {
  int factor = 1;            // retry interval multiplier: 1 or 2
  bool just_paused = false;  // this call paused the key
  bool operator==(const FailureOutcome&) const = default;
};

// Every operation is atomic with respect to the others, so the session thread
// may record while the UI thread asks.
class FailureTracker {
 public:
  FailureTracker() = default;
  FailureTracker(const FailureTracker&) = delete;
  FailureTracker& operator=(const FailureTracker&) = delete;

  // `now` and `pause_until` in Unix seconds; no `now` means the clock's now.
  FailureOutcome record(const TaskKey& key, bool ok, std::optional<double> now = std::nullopt,
                        std::optional<double> pause_until = std::nullopt);
  // True while the key is paused; an expired pause is forgotten with its count.
  bool is_paused(const TaskKey& key, std::optional<double> now = std::nullopt);

  // Snapshots for display: consecutive failures, and pause ends in Unix
  // seconds in the order the keys were paused (a renewed pause keeps its place).
  std::map<TaskKey, int> counts() const;
  std::vector<std::pair<TaskKey, double>> paused() const;
  // End of the key's pause, or none when it is not paused (expiry not applied).
  std::optional<double> pause_end(const TaskKey& key) const;

  // The first local midnight after `now`.
  static double _midnight(double now);

 private:
  void forget(const TaskKey& key);
  std::vector<std::pair<TaskKey, double>>::iterator find_pause(const TaskKey& key);

  mutable std::mutex mutex_;
  std::map<TaskKey, int> counts_;
  std::vector<std::pair<TaskKey, double>> paused_;
};

}  // namespace duty_health
