#include "refine/refine_stats.h"

#include "common/clock.h"

namespace frontdesk::refine {

void StatsBook::_pet_stats_reset(const std::vector<int>& picks, std::optional<std::string_view> target_tier) {
  PetStats s;
  s.picks = picks;
  for (int p : picks) s.gain[p] = 0.0;
  s.target_tier = familiar_reforge::normalize_target_tier(target_tier);
  s.started = common::now();
  s.running = true;
  std::lock_guard<std::mutex> lock(mutex_);
  stats_ = std::move(s);
}

void StatsBook::_pet_stats_roll(int rolls, const Deltas& deltas, bool replace, const std::string& why,
                                std::optional<long long> stones) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stats_) return;
  PetStats& s = *stats_;
  std::optional<double> total;
  for (const auto& d : deltas)
    if (d) total = total.value_or(0.0) + *d;
  s.rolls = rolls;
  s.stones = stones;
  if (stones && !s.stones_start) s.stones_start = stones;
  s.last = LastRoll{rolls, total, replace, why, deltas};
  if (total && (!s.best || *total > s.best->total)) s.best = BestRoll{rolls, *total, deltas};
  s.history.push_back(RollEntry{rolls, deltas, total, replace, stones});
  if (s.history.size() > HISTORY_MAX)
    s.history.erase(s.history.begin(), s.history.begin() + static_cast<long>(s.history.size() - HISTORY_MAX));
}

void StatsBook::_pet_stats_replaced(const Deltas& deltas, const std::vector<int>& picks) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stats_) return;
  PetStats& s = *stats_;
  s.replaced += 1;
  const std::size_t n = std::min(picks.size(), deltas.size());
  for (std::size_t i = 0; i < n; ++i)
    if (deltas[i]) s.gain[picks[i]] += *deltas[i];
}

void StatsBook::edit(const std::function<void(PetStats&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stats_) change(*stats_);
}

std::optional<PetStats> StatsBook::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

}  // namespace frontdesk::refine
