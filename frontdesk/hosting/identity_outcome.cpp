// What the controller does after a role switch, a verification or a shield
// session, and the online marks and next text the account table shows.
// The session thread and the UI thread both reach these fields, so every
// operation here runs under the state lock.

#include <algorithm>
#include <array>
#include <ctime>

#include "common/clock.h"
#include "hosting/identity_outcome.h"

#include "autopilot/shield_settings.h"
#include "autopilot/roles.h"
#include "hosting/hosting_controller.h"
#include "hosting/windows_entries.h"

namespace frontdesk::hosting {

namespace {

constexpr int SWITCH_FAILURE_LIMIT = 3;
constexpr double SWITCH_RETRY = 90;
constexpr double VERIFY_RETRY = 60;
constexpr double GATHER_HOLD = 180;

using common::clock_text;

}  // namespace

// ---- hosted entries -------------------------------------------------------------

HostedEntry IdentityOutcome::hosted_entry(const AccountEntry& account) const {
  std::lock_guard guard(kernel_.lock());
  auto it = hosted_info_.find(account_ckey(account));
  HostedEntry e = it == hosted_info_.end() ? HostedEntry{} : it->second;
  e.entry = account;
  return e;
}

std::vector<HostedEntry> IdentityOutcome::hosted_entries() const {
  std::lock_guard guard(kernel_.lock());
  std::vector<HostedEntry> out;
  for (const auto& a : kernel_.accounts()) out.push_back(hosted_entry(a));
  return out;
}

void IdentityOutcome::set_entry_role(const AccountEntry& account, std::optional<RoleRecord> role,
                                     std::string game_account_id) {
  std::lock_guard guard(kernel_.lock());
  HostedEntry& e = hosted_info_[account_ckey(account)];
  e.entry = account;
  e.role = std::move(role);
  e.game_account_id = std::move(game_account_id);
  e._daily_restored = false;
  kernel_.changed();
}

RoleList IdentityOutcome::saved_roles_of(const std::string& store_key) const {
  RoleList out;
  if (!kernel_.presets) return out;
  std::lock_guard lock(kernel_.presets->lock);
  const Json& roles = kernel_.presets->hosting_roles;
  if (!roles.is_object() || !roles.contains(store_key) || !roles[store_key].is_object()) return out;
  const Json& rec = roles[store_key];
  if (!rec.contains("roles") || !rec["roles"].is_array()) return out;
  for (const auto& r : rec["roles"]) out.push_back(autopilot::role_from_json(r));
  return out;
}

RoleTarget IdentityOutcome::_role_target(const AccountEntry& account) const {
  return role_target(hosted_entry(account), hosted_entries(),
                     [this](const std::string& key) { return saved_roles_of(key); });
}

// ---- identity -------------------------------------------------------------------

void IdentityOutcome::_on_verify_profile(const ProfileRecord& prof) {
  std::lock_guard guard(kernel_.lock());
  _verify_seen = prof;
}

void IdentityOutcome::_remember_role_identity(const AccountEntry& account, const ProfileRecord& prof) {
  std::lock_guard guard(kernel_.lock());
  HostedEntry e = hosted_entry(account);
  const RoleTarget target = _role_target(account);
  RoleIdentityUpdate u = remember_role_identity(e, prof, target);
  hosted_info_[account_ckey(account)] = e;
  for (const auto& line : u.log_lines) kernel_.log(line);
  if (!u.role_changed || !kernel_.presets) return;
  bool changed = false;
  {
    std::lock_guard lock(kernel_.presets->lock);
    changed = update_saved_role(kernel_.presets->hosting_roles, e, *e.role);
  }
  if (changed && kernel_.presets->save_settings) kernel_.presets->save_settings();
}

void IdentityOutcome::_learn_account_id(const AccountEntry& account, const std::string& id) {
  std::lock_guard guard(kernel_.lock());
  HostedEntry& e = hosted_info_[account_ckey(account)];
  e.entry = account;
  e.game_account_id = id;
  bool promoted = false;
  if (kernel_.presets) {
    std::lock_guard lock(kernel_.presets->lock);
    promoted = promote_slot_preset(&kernel_.presets->store, &account, id);
  }
  if (promoted && kernel_.presets->save_settings) kernel_.presets->save_settings();
}

std::optional<bool> IdentityOutcome::_resolve_identity(IdentityReadings readings, double now) {
  std::lock_guard guard(kernel_.lock());
  readings.seen = _verify_seen.value_or(ProfileRecord{});
  _verify_seen.reset();
  if (!kernel_.active_account()) return false;
  const AccountEntry account = *kernel_.active_account();
  const std::vector<HostedEntry> hosted = hosted_entries();
  std::string app_label;
  if (kernel_.presets) {
    std::lock_guard lock(kernel_.presets->lock);
    app_label = hosting_app_label(account, kernel_.presets->hosting_apps);
  } else {
    app_label = hosting_app_label(account, Json());
  }
  const IdentityVerdict v = judge_identity(
      hosted_entry(account), hosted, readings, [this](const std::string& key) { return saved_roles_of(key); },
      app_label);
  if (v.block) kernel_.active()._account_blocked = true;
  if (v.learned_id) _learn_account_id(account, *v.learned_id);
  if (v.remember) _remember_role_identity(v.other ? hosted[*v.other].entry : account, *v.remember);
  if (v.window_role) kernel_.set_window_role(account.hwnd, *v.window_role);
  if (v.verified == VerifiedMark::now) kernel_.mark_verified(account.hwnd, now);
  if (v.verified == VerifiedMark::remove) kernel_.forget_verified(account.hwnd);
  kernel_.changed();
  if (!v.log_line.empty()) kernel_.log(v.log_line);
  return v.answer;
}

void IdentityOutcome::_finish_identity_mode(autopilot::Mode mode, const autopilot::SessionResult& result,
                                            bool session_done) {
  std::lock_guard guard(kernel_.lock());
  if (!kernel_.active_account()) return;
  const AccountEntry account = *kernel_.active_account();
  const bool switching = mode == autopilot::Mode::switch_role;
  const std::string step = switching ? "switch" : "verify";
  IdentityReadings readings;
  readings.session_done = session_done;
  readings.verified_profile = result.verified_profile;
  readings.verified_name = result.verified_name;
  readings.mode = mode;
  const double now = common::now();
  const std::optional<bool> verdict = _resolve_identity(readings, now);
  const bool failed = verdict.has_value() && !*verdict;
  if (account.hwnd != 0 && !account.package.empty() && (!failed || result.app_switched))
    kernel_.set_window_package(account.hwnd, account.package);
  rota_engine::AccountContext& c = kernel_.active();
  if (verdict.value_or(false)) {
    c._switch_failures = 0;
    c._retry_at.erase(step);
    if (switching) {
      kernel_.forget_home_hint(account.hwnd);
      c._scan_failures = 0;
      kernel_.log("切换成功并已核对角色，开始托管该角色；其余角色离线等待");
    } else {
      kernel_.log("已核对当前登录的角色，与记录一致");
    }
  } else if (!verdict) {
    c._retry_at.erase(step);
  } else if (!c._account_blocked) {
    c._switch_failures += 1;
    c._retry_at[step] = now + (switching ? SWITCH_RETRY : VERIFY_RETRY);
    // The pause waits for the user: it sets no recovery time of its own.
    if (c._switch_failures >= SWITCH_FAILURE_LIMIT) {
      c._account_blocked = true;
      kernel_.log(std::string("[错误] ") + (switching ? "切换角色" : "核对角色") + "连续失败" +
                  std::to_string(SWITCH_FAILURE_LIMIT) + "次，该角色已暂停；其他角色继续");
    } else {
      kernel_.log(switching ? "切换角色失败，90秒后重试" : "核对角色失败，1分钟后重试，核对通过前不执行该角色的任务");
    }
  }
  host_.set_online(account);
}

bool IdentityOutcome::daily_restored(const AccountEntry& account) const {
  std::lock_guard guard(kernel_.lock());
  const auto it = hosted_info_.find(account_ckey(account));
  return it != hosted_info_.end() && it->second._daily_restored;
}

bool IdentityOutcome::mark_daily_restored(const AccountEntry& account) {
  std::lock_guard guard(kernel_.lock());
  HostedEntry& known = hosted_info_[account_ckey(account)];
  if (known._daily_restored) return false;
  known.entry = account;
  known._daily_restored = true;
  return true;
}

void IdentityOutcome::forget_daily_restored(const AccountEntry& account) {
  std::lock_guard guard(kernel_.lock());
  if (auto it = hosted_info_.find(account_ckey(account)); it != hosted_info_.end()) it->second._daily_restored = false;
}

void HostingController::_set_online(const AccountEntry& account) {
  std::lock_guard guard(_state_guard());
  const auto it = kernel_->state().window_role.find(account.hwnd);
  const std::string online = it == kernel_->state().window_role.end() ? std::string() : it->second;
  for (const AccountEntry& e : kernel_->state().accounts) {
    if (e.hwnd != account.hwnd || !account_multi(e)) continue;
    snapshots.set_snapshot_online(account_ckey(e), !online.empty() && account_ckey(e) == online);
  }
}

bool HostingController::_window_free(const AccountEntry& account, double now) {
  if (seams.window_free) return seams.window_free(account, now);
  return identities.window_free(account, now);
}

bool IdentityOutcome::window_free(const AccountEntry& account, double now) const {
  std::vector<HostedEntry> hosted;
  std::map<long long, std::string> roles;
  {
    std::lock_guard guard(kernel_.lock());
    for (const AccountEntry& e : kernel_.accounts()) hosted.push_back({e, std::nullopt, ""});
    roles = kernel_.window_roles();
  }
  // The online role's last saved state, not the live one.
  auto state = [this](const HostedEntry& online) -> std::optional<OnlineRoleState> {
    const std::shared_ptr<rota_engine::AccountContext> ctx = kernel_.stored_context(online.entry);
    OnlineRoleState s;
    s.blocked = ctx && ctx->_account_blocked;
    s.paused = host_.title_paused(online.entry);
    s.idle_until = ctx ? ctx->_idle_until : 0;
    return s;
  };
  return hosting::window_free({account, std::nullopt, ""}, hosted, roles, state, now);
}

std::string HostingController::_next_text() {
  const double now = common::now();
  return _next_text(now, _standby_alarms(now));
}

std::string HostingController::_next_text(double now, const std::vector<Alarm>& alarms) {
  if (seams.next_text) return seams.next_text(now, alarms);
  std::lock_guard guard(_state_guard());
  const std::shared_ptr<rota_engine::AccountContext> ctx = active_context();
  if (!ctx) return "—";
  const rota_engine::AccountContext& c = *ctx;
  if (c._account_blocked) {
    if (c._recover_at != 0 && _setting_auto_recover()) return clock_text(c._recover_at) + " 故障重试";
    return "—";
  }
  if (c.host_state == autopilot::RunState::running) return "执行中";
  if (rota_engine::any_pending_due(engine_->_plan_facts(now, false))) return "待执行";
  // Hosting off and nothing of the account read yet (before the first start):
  // the rescan with no scan on record is due an hour from whenever this is
  // asked, a time that moves with the clock; the other alarms keep theirs.
  const bool before_first_start =
      !kernel_->state().enabled &&
      !holds_a_reading(c.host_profile, c.host_daily_tasks, c.host_town, c.host_wild, c.host_resources);
  const auto first = std::find_if(alarms.begin(), alarms.end(), [&](const Alarm& a) {
    return !(before_first_start && a.first == "保底复扫" && a.second == now + rota_engine::RotaEngine::STANDBY_RESCAN);
  });
  if (first == alarms.end()) return "—";
  return clock_text(first->second) + " " + first->first;
}

void HostingController::_finish_shield(const autopilot::SessionResult& result) {
  std::lock_guard guard(_state_guard());
  const long long hwnd = kernel_->state().active_account ? kernel_->state().active_account->hwnd : 0;
  kernel_->state().shield_alerts.erase(hwnd);
  const double now = common::now();
  const double quiet = shield_quiet_seconds ? shield_quiet_seconds(result.shield_result, result.shield_glow)
                                            : aegis_widget::quiet_seconds(result.shield_result, result.shield_glow);
  shield_guard.set_quiet(hwnd, now + quiet);
  const std::shared_ptr<rota_engine::AccountContext> ctx = active_context();
  if (!ctx) return;
  rota_engine::AccountContext& c = *ctx;
  if (!result.recalled_coords.empty()) {
    const double hold = now + GATHER_HOLD;
    double& retry = c._retry_at["mining"];
    retry = std::max(retry, hold);
    if (c._hosting_miner && mining.hold_miner) mining.hold_miner(c._hosting_miner, hold, result.recalled_coords.size());
    c._last_run.erase("scan");
  }
  if (result.shield_result == "shielded" || result.shield_result == "already") c._last_run.erase("scan");
  c._retry_at.erase("shield");
}

IdentityOutcome::Host HostingController::identity_host() {
  return {[this](const AccountEntry& account) { _set_online(account); },
          [this](const AccountEntry& account) { return _title_paused(account); }};
}

}  // namespace frontdesk::hosting
