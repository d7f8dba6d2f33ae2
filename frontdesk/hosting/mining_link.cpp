#include "hosting/mining_link.h"

#include "mining/mining_worker.h"

namespace frontdesk::hosting {
namespace {

class EngineMiner final : public HostingMiner {
 public:
  explicit EngineMiner(const AccountEntry& account) : window_{account.title, 0, 0, account.hwnd} {}

  void step(bool allow_launch) override {
    const Json settings = params.value_or(mining::DEFAULTS());
    if (!engine_) {
      engine_ =
          std::make_shared<mining::MiningWorker>(window_, settings, mining::MiningRoot{log, {}}, nullptr, "", channel);
      seen_ = settings;
    } else if (settings != seen_) {
      std::lock_guard guard(engine_->mutex);
      engine_->params = mining::params_from_json(settings);
      seen_ = settings;
    }
    mining::MiningWorker& e = *engine_;
    e.channel = channel;
    e.alive_fn = alive_fn;
    e.launch_allowed = launch_allowed;
    e.reserve_slots = reserve_slots;
    e.log = log;
    e.wild_items = wild_items;
    e.wild_scanned_at = wild_scanned_at;
    e.known_capacity = known_capacity;
    e.step(allow_launch);
    const mining::WorkerView v = e.view();
    stats.launched = v.stats.launched;
    stats.finish_at = v.stats.finish_at;
    stats.state = v.stats.state;
    next_check = v.next_check;
    musk_pending = v.musk_pending;
    musk_deadline = v.musk_deadline;
    all_exhausted = v.stats.all_exhausted;
    std::lock_guard guard(e.mutex);
    live_next_free_at = e.live_next_free_at;
    kicked_offline = e.kicked_offline;
    queue_full = e.queue_full;
    queue_unreadable = e.queue_unreadable;
  }

 private:
  mining::WindowRecord window_;
  std::shared_ptr<mining::MiningWorker> engine_;
  Json seen_;
};

}  // namespace

std::shared_ptr<HostingMiner> make_hosting_miner(const AccountEntry& account, HostedSession&) {
  return std::make_shared<EngineMiner>(account);
}

}  // namespace frontdesk::hosting
