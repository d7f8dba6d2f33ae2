#pragma once
// What the run's mining mode needs of the gathering worker that the hosting
// controller keeps per account: the fields it hands over before a round, the
// round itself, and what it reads back after it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autopilot/queue_item.h"
#include "humanize/human_channel.h"

namespace autopilot {

struct MiningStats {
  int launched = 0;                              // marches launched so far
  std::optional<std::vector<double>> finish_at;  // Unix seconds at which gathering marches finish
  std::optional<std::string> state;              // status text; a round must leave one
  std::string march_time;                        // travel time of the last march sent, as the game shows it
};

class MiningWorker {
 public:
  virtual ~MiningWorker() = default;
  // One round: watch the gathering marches and refill them when allowed.
  virtual void step(bool allow_launch) = 0;

  // Set by the run before the round.
  std::shared_ptr<humanize::HumanChannel> channel;
  // The emulator window the worker plays in; a session built on a worker
  // without a channel makes its own foreground channel on it.
  common::Hwnd hwnd = 0;
  std::function<bool()> alive_fn;
  std::function<bool()> launch_allowed;
  int reserve_slots = 0;
  std::function<void(const std::string&)> log;
  QueueItems wild_items;
  double wild_scanned_at = 0.0;  // Unix seconds

  // Left by the round.
  MiningStats stats;
  std::optional<double> live_next_free_at;  // Unix seconds
  bool kicked_offline = false;
  bool queue_full = false;
  bool queue_unreadable = false;
};

}  // namespace autopilot
