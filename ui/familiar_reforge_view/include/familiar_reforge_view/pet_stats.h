#pragma once
// The figures of one refine run as the window shows them: rolls, the
// replacements, per-row gains, the best and last roll, the stones, the
// latest attribute reading and the roll history (newest last, at most 200).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "familiar_reforge/refine_reading.h"

namespace familiar_reforge_view {

using Deltas = std::vector<std::optional<double>>;

inline constexpr std::size_t HISTORY_MAX = 200;

struct BestRoll {
  int roll = 0;
  double total = 0.0;
  Deltas deltas;
};

struct LastRoll {
  int roll = 0;
  std::optional<double> total;
  bool replace = false;
  std::string why;
  Deltas deltas;
};

struct RollEntry {
  int roll = 0;
  Deltas deltas;
  std::optional<double> total;
  bool replace = false;
  std::optional<long long> stones;
};

struct PetStats {
  int rolls = 0;
  int replaced = 0;
  std::vector<int> picks;
  std::map<int, double> gain;
  std::optional<BestRoll> best;
  std::optional<LastRoll> last;
  std::optional<long long> stones;
  std::optional<long long> stones_start;
  std::optional<familiar_reforge::Attrs> attrs;
  // One more for each reading stored in `attrs`: the window redraws its bars
  // for a new reading only.
  int attrs_version = 0;
  std::string target_tier;
  bool goal_reached = false;
  std::vector<RollEntry> history;
  double started = 0.0;
  bool running = true;
  std::optional<std::string> attrs_updated_at;
  std::optional<double> ended;
  std::optional<std::string> stop_msg;
};

}  // namespace familiar_reforge_view
