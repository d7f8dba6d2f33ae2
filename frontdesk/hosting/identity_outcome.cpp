// What the controller does after a role switch, a verification or a shield
// session, and the online marks and next text the account table shows.
// The session thread and the UI thread both reach these fields, so every
// operation here runs under the state lock.

#include <algorithm>
#include <array>
#include <ctime>

#include "common/clock.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {

constexpr int SWITCH_FAILURE_LIMIT = 3;
constexpr double SWITCH_RETRY = 90;
constexpr double VERIFY_RETRY = 60;
constexpr double GATHER_HOLD = 180;

using common::clock_text;

// The attack protection's quiet period when the page was given none.
double default_quiet(const std::optional<std::string>& result, bool) { return result == "shielded" ? 1800 : 120; }

}  // namespace

void HostingController::_set_online(const AccountEntry& account) {
  std::lock_guard guard(_state_guard());
  const auto it = _window_role.find(account.hwnd);
  const std::string online = it == _window_role.end() ? std::string() : it->second;
  for (const AccountEntry& e : _hosting_accounts) {
    if (e.hwnd != account.hwnd || !account_multi(e)) continue;
    snapshots.set_snapshot_online(account_ckey(e), !online.empty() && account_ckey(e) == online);
  }
}

bool HostingController::_window_free(const AccountEntry& account, double now) {
  std::vector<HostedEntry> hosted;
  std::map<long long, std::string> roles;
  {
    std::lock_guard guard(_state_guard());
    for (const AccountEntry& e : _hosting_accounts) hosted.push_back({e, std::nullopt, ""});
    roles = _window_role;
  }
  // The online role's last saved state, not the live one.
  auto state = [this](const HostedEntry& online) -> std::optional<OnlineRoleState> {
    const std::shared_ptr<rota_engine::AccountContext> ctx = stored_context(online.entry);
    OnlineRoleState s;
    s.blocked = ctx && ctx->_account_blocked;
    s.paused = _title_paused(online.entry);
    s.idle_until = ctx ? ctx->_idle_until : 0;
    return s;
  };
  return window_free({account, std::nullopt, ""}, hosted, roles, state, now);
}

std::string HostingController::_next_text() {
  std::lock_guard guard(_state_guard());
  const std::shared_ptr<rota_engine::AccountContext> ctx = active_context();
  if (!ctx) return "—";
  const rota_engine::AccountContext& c = *ctx;
  if (c._account_blocked) {
    if (c._recover_at != 0 && _setting_auto_recover()) return clock_text(c._recover_at) + " 故障重试";
    return "—";
  }
  if (c.host_state == "running") return "执行中";
  const double now = common::now();
  for (const std::string& key : c._pending_tasks) {
    const auto retry = c._retry_at.find(std::string(autopilot::mode_of_task(key)));
    const double due = retry == c._retry_at.end() ? 0 : retry->second;
    if (_task_enabled(key, nullptr) && due <= now) return "待执行";
  }
  const std::vector<std::pair<std::string, double>> alarms = _standby_alarms(now);
  if (alarms.empty()) return "—";
  return clock_text(alarms.front().second) + " " + alarms.front().first;
}

void HostingController::_finish_identity_mode(std::string_view mode, const autopilot::SessionResult& result,
                                              bool session_done) {
  std::lock_guard guard(_state_guard());
  if (!_hosting_account) return;
  const AccountEntry account = *_hosting_account;
  const bool switching = mode == "switch_role";
  const std::string step = switching ? "switch" : "verify";
  if (!session_done && result.role_unverified) {
    _finish_unverified(account, step, result);
    return;
  }
  IdentityReadings readings;
  readings.session_done = session_done;
  readings.verified_profile = result.verified_profile;
  readings.verified_name = result.verified_name;
  readings.mode = std::string(mode);
  const double now = common::now();
  const std::optional<bool> verdict = _resolve_identity(readings, now);
  const bool failed = verdict.has_value() && !*verdict;
  if (account.hwnd != 0 && !account.package.empty() && (!failed || result.app_switched))
    _window_pkg[account.hwnd] = account.package;
  rota_engine::AccountContext& c = active();
  if (verdict.value_or(false)) {
    c._switch_failures = 0;
    c._retry_at.erase(step);
    if (switching) {
      _home_hint.erase(account.hwnd);
      c._scan_failures = 0;
      log("切换成功并已核对角色，开始托管该角色；其余角色离线等待");
    } else {
      log("已核对当前登录的角色，与记录一致");
    }
  } else if (!verdict) {
    c._retry_at.erase(step);
  } else if (!c._account_blocked) {
    c._switch_failures += 1;
    c._retry_at[step] = now + (switching ? SWITCH_RETRY : VERIFY_RETRY);
    if (c._switch_failures >= SWITCH_FAILURE_LIMIT) {
      c._account_blocked = true;
      log(std::string("[错误] ") + (switching ? "切换角色" : "核对角色") + "连续失败" +
          std::to_string(SWITCH_FAILURE_LIMIT) + "次，该角色已暂停；其他角色继续");
    } else {
      log(switching ? "切换角色失败，90秒后重试" : "核对角色失败，1分钟后重试，核对通过前不执行该角色的任务");
    }
  }
  _set_online(account);
}

// A check with no name or id to compare proves nothing either way: no pass,
// no failure towards the pause. An entry without a role keeps the id it
// showed, so the next check has something to compare.
void HostingController::_finish_unverified(const AccountEntry& account, const std::string& step,
                                           const autopilot::SessionResult& result) {
  std::lock_guard guard(_state_guard());
  _verify_seen.reset();
  // The run made sure of the entry's app before the profile was read.
  if (account.hwnd != 0 && !account.package.empty()) _window_pkg[account.hwnd] = account.package;
  rota_engine::AccountContext& c = active();
  c._retry_at[step] = common::now() + (step == "switch" ? SWITCH_RETRY : VERIFY_RETRY);
  const HostedEntry known = hosted_entry(account);
  const std::string id =
      result.verified_profile && result.verified_profile->account ? *result.verified_profile->account : "";
  if (account.role.empty() && known.game_account_id.empty() && !id.empty()) {
    _learn_account_id(account, id);
    log("核对角色：没有记录的账号ID，已记下当前账号ID " + id + "，1分钟后按ID核对（不计为失败）");
  } else {
    log("核对角色：没有记录角色名或账号ID，无法核对，1分钟后再试（不计为失败）");
  }
  _set_online(account);
}

void HostingController::_finish_shield(const autopilot::SessionResult& result) {
  std::lock_guard guard(_state_guard());
  const long long hwnd = _hosting_account ? _hosting_account->hwnd : 0;
  _shield_alerts.erase(hwnd);
  const double now = common::now();
  const double quiet = shield_quiet_seconds ? shield_quiet_seconds(result.shield_result, result.shield_glow)
                                            : default_quiet(result.shield_result, result.shield_glow);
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

}  // namespace frontdesk::hosting
