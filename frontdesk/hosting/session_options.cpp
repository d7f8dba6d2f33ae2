// What a new session is told about its account before its thread starts.
#include <algorithm>

#include "autopilot/sidebar_readiness.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

// (in use, capacity) of a "march_queue" progress value: two numbers, the
// second set and not zero.
std::optional<std::pair<int, int>> march_queue_of(const Json& progress) {
  if (!progress.is_object() || !progress.contains("march_queue")) return std::nullopt;
  const Json& q = progress["march_queue"];
  if (!q.is_array() || q.size() != 2) return std::nullopt;
  if (!q[0].is_number() || !q[1].is_number()) return std::nullopt;
  const int cap = q[1].get<int>();
  if (cap == 0) return std::nullopt;
  return std::make_pair(q[0].get<int>(), cap);
}

double progress_number(const Json& progress, const char* key) {
  if (!progress.is_object() || !progress.contains(key) || !progress[key].is_number()) return 0;
  return progress[key].get<double>();
}

}  // namespace

void HostingController::hand_over_options(HostedSession& session, autopilot::Mode kind, bool inspect_only,
                                          const AccountEntry& account, const std::string& title) {
  using autopilot::Mode;
  autopilot::SessionOptions& o = session.options;
  const HostedEntry hosted = identities.hosted_entry(account);
  if (kind == Mode::all) {
    o.check_town_opportunities = !inspect_only;
    o.daily_auto_claim_test = [this, inspect_only, account]() {
      if (inspect_only) return false;
      if (identities.hosted_entry(account).game_account_id.empty()) return false;
      return _task_enabled("daily", &account);
    };
    if (account.role.empty()) {
      o.check_roles = true;
      session.on_roles = [this, account](const RoleList& roles) { _on_roles_found(account, roles); };
    }
  }
  {
    std::lock_guard guard(_state_guard());
    // Read as `_remember_home` writes it: {"at": time, "lines": [[text, x, y], ...]}.
    auto hint = kernel_->state().home_hint.find(account.hwnd);
    if (hint != kernel_->state().home_hint.end() && hint->second.is_object()) {
      const Json& at = hint->second.value("at", Json());
      const Json& rows = hint->second.value("lines", Json());
      if (at.is_number() && rows.is_array()) {
        o._home_at = at.get<double>();
        common::OcrLines lines;
        for (const auto& l : rows)
          if (l.is_array() && l.size() == 3 && l[0].is_string() && l[1].is_number() && l[2].is_number())
            lines.push_back({l[0].get<std::string>(), l[1].get<double>(), l[2].get<double>()});
        o._home_lines = lines;
      }
    }
  }
  if (kind == Mode::shield && services.shield_options) o.shield_options = services.shield_options();
  if (autopilot::checks_role(kind)) o.switch_target = identities._role_target(account);
  if (kind == Mode::bear || kind == Mode::bear_prep) {
    if (!services.bear_cfg) throw std::runtime_error("打熊配置不可用");
    BearConfig cfg = services.bear_cfg();
    if (cfg.default_groups && kind == Mode::bear) log("打熊低保：主界面没有「打熊配置」，用编队1出征");
    o.bear_cfg = cfg.cfg;
  }
  if (kind == Mode::beast) {
    if (!services.beast_params) throw std::runtime_error("巨兽设置不可用");
    o.beast_params = services.beast_params(account_record(hosted));
    o.beast_need = planning._beast_need();
    // The same mapping every session, so the rally runner's records survive.
    std::lock_guard guard(_state_guard());
    Json& cleared = beast_cleared_[_ckey(account)];
    if (!cleared.is_object()) cleared = Json::object();
    o.beast_cleared = cleared;
    o.beast_reserve = engine_->_autojoin_reserve();
  }
  const PresetOptions eff = binding.session_options(&account);
  if (kind == Mode::autojoin) o.autojoin_queues = eff.autojoin_queues;
  Json progress;
  autopilot::QueueItems town;
  autopilot::QueueItems wild;
  {
    std::lock_guard guard(_state_guard());
    const AccountContext& c = active();
    progress = c.host_daily_progress;
    town = c.host_town;
    wild = c.host_wild;
  }
  if (auto q = march_queue_of(progress)) {
    o.known_march_capacity = q->second;
    o.known_march_queue = *q;
    o.known_march_queue_at = progress_number(progress, "march_queue_at");
  }
  o.known_wild_items = wild;
  if (kind == Mode::pet) {
    o.pet_probe_until = progress_number(progress, "pet_probe_until");
    o.pet_weak_until = progress_number(progress, "pet_weak_until");
  }
  o.call_troop = eff.call_troop;
  o.academy_exchange = eff.academy_exchange;
  o.shopbuy_config = eff.shopbuy_config;
  o.intel_auto_claim = eff.intel_auto_claim;
  o.fire_crystal = planning._fire_crystal_level();
  o.train_troops = eff.train_troops;
  autopilot::QueueItems both = town;
  both.insert(both.end(), wild.begin(), wild.end());
  o.sidebar_donation = autopilot::sidebar_donation_count(both);
  if (kind == Mode::donate) o.donate_tech = daily._get_persisted_donate_tech();
  {
    std::lock_guard guard(_state_guard());
    if (kind == Mode::sidebar && intake._recheck_pages) {
      o.known_town = town;
      o.recheck_pages = *intake._recheck_pages;
    }
    intake._recheck_pages.reset();
  }
  session.log = [this, title](const std::string& m) { _log_for_window(title, m); };
  {
    std::lock_guard guard(_state_guard());
    AccountContext& c = active();
    const rota_engine::SlotKey slot = engine_->_eval_slot("_intel_refresh_slot");
    const Json slot_json = slot;
    if (!c._intel_recall_state.is_object() || !c._intel_recall_state.contains("slot") ||
        c._intel_recall_state["slot"] != slot_json)
      c._intel_recall_state = Json{{"slot", slot_json}};
    o.intel_recall_state = c._intel_recall_state;
  }
  if (kind == Mode::mining) {
    std::shared_ptr<HostingMiner> miner;
    {
      std::lock_guard guard(_state_guard());
      miner = std::static_pointer_cast<HostingMiner>(active()._hosting_miner);
    }
    if (!miner) {
      if (!services.make_miner) throw std::runtime_error("采矿模块不可用");
      miner = services.make_miner(account, session, books_root.log);
      if (miner && !miner->params) miner->params = mining._mining_settings(account);
      std::lock_guard guard(_state_guard());
      active()._hosting_miner = miner;
    }
    miner->known_capacity = o.known_march_capacity;
    session.mining_worker = miner;
    session.mining_allowed = [this] { return kernel_->enabled(); };
    session.mining_reserve = [this] { return mining._mining_reserve(); };
  }
}

}  // namespace frontdesk::hosting
