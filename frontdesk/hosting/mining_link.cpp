// The hosting run's gathering worker and the mining interlocks of the active account.
#include "hosting/mining_link.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/clock.h"
#include "common/countdown.h"
#include "common/json_values.h"
#include "runtime/device_channel.h"
#include "runtime/folders.h"
#include "runtime/hardware_input.h"
#include "emu_link/instances.h"
#include "hosting/hosting_controller.h"
#include "mining/mining_params.h"
#include "mining/mining_worker.h"

namespace frontdesk::hosting {

using common::clock_text;
using common::number_of;
using rota_engine::AccountContext;
using rota_engine::SlotKey;

namespace {
class EngineMiner final : public HostingMiner {
 public:
  // The main window's log stands for the main window the engine belongs to;
  // keys go out by hardware scan code, pictures come from assets/mining.
  EngineMiner(const AccountEntry& account, autopilot::LogFn main_log)
      : window_{account.title, 0, 0, account.hwnd},
        root_{std::move(main_log), {}},
        key_fn_([](const std::string& key) { press_key_hardware(key); }),
        asset_dir_(resource_path("assets") / "mining") {}
  const mining::MiningWorker* engine() const { return engine_.get(); }

  void step(bool allow_launch) override {
    const Json settings = params.value_or(mining::DEFAULTS());
    if (!engine_) {
      engine_ = std::make_shared<mining::MiningWorker>(window_, settings, root_, key_fn_, asset_dir_, channel);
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
    // A shield run's recall holds new launches for a while.
    e.step(allow_launch && common::now() >= hold_until);
    const mining::WorkerView v = e.view();
    stats.launched = v.stats.launched;
    stats.march_time = v.stats.march_time;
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
  mining::MiningRoot root_;
  mining::KeyFn key_fn_;
  std::filesystem::path asset_dir_;
  std::shared_ptr<mining::MiningWorker> engine_;
  Json seen_;
};

}  // namespace

std::shared_ptr<HostingMiner> make_hosting_miner(const AccountEntry& account, HostedSession&,
                                                 const autopilot::LogFn& main_log) {
  return std::make_shared<EngineMiner>(account, main_log);
}

const mining::MiningWorker* hosting_miner_engine(const HostingMiner& miner) {
  const auto* made = dynamic_cast<const EngineMiner*>(&miner);
  return made ? made->engine() : nullptr;
}

MiningLink::MinerFacts MiningLink::read_hosting_miner(const std::shared_ptr<void>& worker) {
  MinerFacts facts;
  const auto miner = std::static_pointer_cast<HostingMiner>(worker);
  if (!miner) return facts;
  facts.all_exhausted = miner->all_exhausted;
  facts.queue_full = miner->queue_full;
  facts.launched = miner->stats.launched;
  facts.march_time = miner->stats.march_time;
  return facts;
}

void MiningLink::hold_hosting_miner(std::shared_ptr<void>& worker, double hold, std::size_t recalled) {
  const auto miner = std::static_pointer_cast<HostingMiner>(worker);
  if (!miner) return;
  miner->hold_until = std::max(miner->hold_until, hold);
  miner->recalled += recalled;
}

MiningLink::Host HostingController::mining_host() {
  return {books_root,
          health,
          [this](std::optional<double> now) { return planning._beast_reserves_mining(now); },
          [this](std::string_view key) { return _task_enabled(key, nullptr); },
          [this](double now) { return _stamina_blocked(now); },
          [this] { return engine_->_autojoin_reserve(); },
          [this] {
            std::vector<std::pair<std::string, long long>> out;
            for (const auto& w : roster._account_source()) out.emplace_back(w.title, w.hwnd);
            return out;
          }};
}

// ---- mining interlocks ---------------------------------------------------------------

int MiningLink::_bear_reserve() {
  if (!host_.task_enabled("bear") || !host_.root.bear_event) return 0;
  const auto event = host_.root.bear_event(common::now());
  if (!event.kind) return 0;
  std::lock_guard guard(kernel_.lock());
  const Json& done = kernel_.active()._bear_done_slot;
  return done.is_string() && done.get<std::string>() == event.slot ? 0 : 1;
}

bool MiningLink::_intel_blocks_mining() {
  if (!host_.task_enabled("intel")) return false;
  const SlotKey slot = rota_engine::RotaEngine::intel_slot_at(common::now());
  {
    std::lock_guard guard(kernel_.lock());
    if (kernel_.active().done_in("intel", slot)) return false;
  }
  if (host_.stamina_blocked(0)) return false;
  if (!host_.health._failure_paused("intel")) return true;
  {
    std::lock_guard guard(kernel_.lock());
    // Told once a refresh slot for the title the log line names.
    if (!intel_skip_warned_.insert({kernel_.active_title(), slot}).second) return false;
  }
  kernel_.log("情报今天连续失败已暂停，采矿不再等待情报，直接补矿");
  return false;
}

int MiningLink::_mining_reserve() {
  std::lock_guard guard(kernel_.lock());
  const int hold =
      std::max({_intel_blocks_mining() ? 1 : 0, _bear_reserve(), host_.beast_reserves_mining(std::nullopt) ? 1 : 0});
  return host_.autojoin_reserve() + hold;
}

// The launch count seen last is kept per account: each account has its own
// mining worker, and their counts have nothing to do with each other.
void MiningLink::_recheck_musk_after_mining(const std::shared_ptr<void>& worker) {
  if (!host_.task_enabled("petskill")) return;
  double when = 0;
  {
    std::lock_guard guard(kernel_.lock());
    AccountContext& c = kernel_.active();
    Json& p = c.host_daily_progress;
    if (!p.is_object() || !p.contains("petskill_musk_active") || !common::json_truthy(p["petskill_musk_active"]))
      return;
    const MinerFacts facts = read_miner ? read_miner(worker) : MinerFacts{};
    const std::string key = kernel_.active_key();
    auto seen_it = petskill_launched_seen_.find(key);
    const long long seen = seen_it == petskill_launched_seen_.end() ? facts.launched : seen_it->second;
    petskill_launched_seen_[key] = facts.launched;
    if (facts.launched <= seen) return;
    const double march = static_cast<double>(common::_queue_seconds(facts.march_time).value_or(0));
    when = common::now() + march + 60;
    const auto current = number_of(p, "petskill_next");
    if (current && when >= *current) return;
    p["petskill_next"] = when;
  }
  kernel_.log("采矿派出新队伍：重物搬运生效中，约 " + clock_text(when, "%H:%M:%S") + " 去看它是否进入冷却");
}

// ---- mining settings ---------------------------------------------------------------

Json MiningLink::_mining_settings(const AccountEntry& account) {
  Json settings = mining::DEFAULTS();
  const Json saved = host_.root.mining_settings ? host_.root.mining_settings() : Json::object();
  Json profiles = Json::object();
  if (saved.is_object())
    for (auto it = saved.begin(); it != saved.end(); ++it) {
      if (it.key() == "profiles") {
        if (it->is_object()) profiles = *it;
      } else {
        settings[it.key()] = *it;
      }
    }
  std::string name;
  std::vector<std::string> window_keys;
  {
    std::lock_guard guard(kernel_.lock());
    std::vector<std::pair<std::string, long long>> windows;
    for (const auto& a : kernel_.accounts()) windows.emplace_back(a.title, a.hwnd);
    name = mining::window_profile_key(account.title, account.hwnd, windows);
    for (const auto& [title, hwnd] : windows) window_keys.push_back(mining::window_profile_key(title, hwnd, windows));
  }
  auto overlay = [&](const std::string& profile) {
    if (!profiles.contains(profile) || !profiles[profile].is_object()) return;
    common::update_members(settings, profiles[profile]);
  };
  overlay(name);
  if (account_multi(account)) {
    // An earlier key of the role that a window on the desktop has is that
    // window's, as the mining page lists it, hosted or not. The desktop is
    // asked only when such a key holds a profile.
    auto holds = [&](const std::string& key) {
      const auto it = profiles.find(key);
      return it != profiles.end() && it->is_object();
    };
    const std::vector<std::string> earlier = mining::earlier_role_profile_keys(account);
    if (host_.desktop_windows && !holds(mining::role_profile_key(account)) &&
        std::any_of(earlier.begin(), earlier.end(), holds)) {
      const auto desktop = host_.desktop_windows();
      for (const auto& [title, hwnd] : desktop) window_keys.push_back(mining::window_profile_key(title, hwnd, desktop));
    }
    if (const Json* own = mining::role_profile(profiles, account, window_keys))
      for (auto it = own->begin(); it != own->end(); ++it) settings[it.key()] = *it;
  }
  settings["musk"] = false;
  return settings;
}

void MiningLink::release_mining_retry() {
  std::lock_guard guard(kernel_.lock());
  AccountContext& c = kernel_.active();
  auto it = c._retry_at.find("mining");
  if (it == c._retry_at.end()) return;
  const bool exhausted = read_miner && read_miner(c._hosting_miner).all_exhausted;
  if (exhausted && it->second > common::now()) return;
  c._retry_at.erase(it);
}

void MiningLink::mining_outcome(HostedSession& session) {
  const double now_ts = common::now();
  std::optional<double> deadline;
  {
    std::lock_guard guard(kernel_.lock());
    const Json& p = kernel_.active().host_daily_progress;
    if (p.is_object() && p.contains("mining_deadline") && p["mining_deadline"].is_number()) {
      const double d = p["mining_deadline"].get<double>();
      if (d != std::numeric_limits<double>::infinity() && d > now_ts) deadline = d;
    }
  }
  const std::shared_ptr<HostingMiner> w = session.mining_worker;
  _recheck_musk_after_mining(w);
  if (!w) throw std::runtime_error("采矿结果缺少采矿模块");
  if (!w->next_check) throw std::runtime_error("采矿模块没有给出下次检查时间");
  if (!w->params) throw std::runtime_error("采矿模块没有给出设置");
  const double next_check = *w->next_check;
  double next = 0;
  if (w->all_exhausted) {
    next = std::max(now_ts + 3, next_check);
    kernel_.log("所选资源等级已搜空，等待 " + clock_text(next, "%H:%M:%S") + " 刷新后再复查");
  } else if (w->queue_full && deadline) {
    const bool musk_on = w->params->is_object() && w->params->value("musk", Json(false)).is_boolean() &&
                         (*w->params)["musk"].get<bool>();
    const bool musk_wait = musk_on && !w->musk_pending && w->musk_deadline > now_ts;
    const double by_deadline = std::max(now_ts + 3, *deadline + 2);
    if (musk_wait && w->musk_deadline + 2 < by_deadline) {
      next = std::max(now_ts + 3, w->musk_deadline + 2);
      kernel_.log("采矿队列已达上限，按麝牛冷却结束时间 " + clock_text(next, "%H:%M:%S") + " 再复查");
    } else {
      next = by_deadline;
      kernel_.log("采矿队列已达上限，按最近采集完成时间 " + clock_text(next, "%H:%M:%S") + " 再复查");
    }
  } else {
    next = deadline ? std::min(next_check, *deadline + 2) : next_check;
  }
  std::lock_guard guard(kernel_.lock());
  AccountContext& c = kernel_.active();
  c._retry_at["mining"] = std::max(now_ts + 3, next);
  if (c._beast_last_reason && *c._beast_last_reason == "full" && host_.beast_reserves_mining(now_ts)) {
    const Json& p = c.host_daily_progress;
    if (p.is_object() && p.contains("march_queue") && p["march_queue"].is_array() && p["march_queue"].size() == 2 &&
        p["march_queue"][0].is_number() && p["march_queue"][1].is_number()) {
      const double used = p["march_queue"][0].get<double>();
      const double cap = p["march_queue"][1].get<double>();
      if (used < cap - host_.autojoin_reserve()) c._retry_at.erase("beast");
    }
  }
}

std::shared_ptr<humanize::HumanChannel> MiningLink::_mining_channel(const Json& hwnd, common::LogFn log) {
  const std::optional<long long> handle = common::json_int(hwnd);
  if (!handle) throw std::invalid_argument("窗口句柄无法识别：" + hwnd.dump());
  std::shared_ptr<common::InputChannel> link;
  try {
    link = frontdesk::open_device_channel(*handle, std::move(log));
  } catch (const emu_link::BackgroundUnavailable& e) {
    throw std::runtime_error(std::string("后台模式不可用：") + e.what());
  }
  // The installed clock's sleep: a test's fake clock moves instead of the real one passing.
  return std::make_shared<humanize::HumanChannel>(std::move(link), [](double seconds) {
    if (seconds > 0 && std::isfinite(seconds)) common::sleep(seconds);
    return true;
  });
}

}  // namespace frontdesk::hosting
