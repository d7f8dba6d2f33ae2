#pragma once
// The hosting run's gathering worker: the mining engine behind the worker
// interface the run's mining mode drives, and the interlocks that keep march
// queues free for the bear hunt, intel, the beast and auto-join.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosting/session_link.h"
#include "humanize/human_channel.h"

namespace mining {
class MiningWorker;
}

namespace frontdesk::hosting {

class HostingKernel;
class TaskHealth;
struct BooksRoot;

// A worker for the account's window; its settings are the `params` the
// controller hands over (the mining defaults until then), `main_log` the
// main window's log.
std::shared_ptr<HostingMiner> make_hosting_miner(const AccountEntry& account, HostedSession& session,
                                                 const autopilot::LogFn& main_log);
// The mining engine a worker of `make_hosting_miner` runs, once its first
// round built it; none before, or for another worker.
const mining::MiningWorker* hosting_miner_engine(const HostingMiner& miner);

class MiningLink {
 public:
  // What the interlocks read of an account's worker; a missing worker or
  // fact counts as false, zero or empty.
  struct MinerFacts {
    bool all_exhausted = false;
    bool queue_full = false;
    long long launched = 0;
    std::string march_time;
  };

  // What the interlocks read beyond the kernel: the main window's bear
  // schedule and mining settings, the failure pauses, the beast's plan, the
  // active account's switches, its stamina hold and the auto-join queues.
  struct Host {
    const BooksRoot& root;
    TaskHealth& health;
    // The beast waits for a free queue (none: now).
    std::function<bool(std::optional<double> now)> beast_reserves_mining;
    std::function<bool(std::string_view key)> task_enabled;
    std::function<bool(double now)> stamina_blocked;
    std::function<int()> autojoin_reserve;
    // The windows on the desktop (title, handle), as the window choice lists them.
    std::function<std::vector<std::pair<std::string, long long>>()> desktop_windows;
  };
  MiningLink(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  MiningLink(const MiningLink&) = delete;
  MiningLink& operator=(const MiningLink&) = delete;

  // The queues the mining step must leave free (the session's mining step asks).
  int _mining_reserve();
  int _bear_reserve();
  bool _intel_blocks_mining();
  void _recheck_musk_after_mining(const std::shared_ptr<void>& worker);
  // The main window's mining settings with the account's own profile over them.
  Json _mining_settings(const AccountEntry& account);
  // Lets mining run again unless every chosen level is searched empty.
  void release_mining_retry();
  // A finished mining run: when to look at the queues again.
  void mining_outcome(HostedSession& session);
  // The mining page's click channel for one emulator window; a handle given
  // as text or a fraction counts as its whole number. Throws
  // std::runtime_error "后台模式不可用：…" when the background channel is refused.
  static std::shared_ptr<humanize::HumanChannel> _mining_channel(const Json& hwnd, common::LogFn log);

  // Reads the worker the controller keeps (a `HostingMiner`); tests stand other workers in.
  std::function<MinerFacts(const std::shared_ptr<void>& worker)> read_miner = read_hosting_miner;
  // Holds the worker's launches until `hold` and counts the marches recalled.
  std::function<void(std::shared_ptr<void>& miner, double hold, std::size_t recalled)> hold_miner = hold_hosting_miner;

  static MinerFacts read_hosting_miner(const std::shared_ptr<void>& worker);
  static void hold_hosting_miner(std::shared_ptr<void>& worker, double hold, std::size_t recalled);

 private:
  HostingKernel& kernel_;
  Host host_;
  std::set<std::pair<std::string, rota_engine::SlotKey>> intel_skip_warned_;
  std::map<std::string, long long> petskill_launched_seen_;  // by context key
};

}  // namespace frontdesk::hosting
