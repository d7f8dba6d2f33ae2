#pragma once
// The figures of the current (or last finished) refine run. The worker is
// the only writer; the window reads a snapshot copied under the lock, so it
// never sees a torn field or walks the history while it is trimmed.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "familiar_reforge_view/pet_stats.h"

namespace frontdesk::refine {

using familiar_reforge_view::BestRoll;
using familiar_reforge_view::Deltas;
using familiar_reforge_view::HISTORY_MAX;
using familiar_reforge_view::LastRoll;
using familiar_reforge_view::PetStats;
using familiar_reforge_view::RollEntry;

// The record and its three keepers.
class StatsBook {
 public:
  // A new record; the old one is left as it was for its readers.
  void _pet_stats_reset(const std::vector<int>& picks, std::optional<std::string_view> target_tier);
  void _pet_stats_roll(int rolls, const Deltas& deltas, bool replace, const std::string& why,
                       std::optional<long long> stones);
  void _pet_stats_replaced(const Deltas& deltas, const std::vector<int>& picks);
  // One field write under the lock; nothing when no run has started.
  void edit(const std::function<void(PetStats&)>& change);
  std::optional<PetStats> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::optional<PetStats> stats_;
};

}  // namespace frontdesk::refine
