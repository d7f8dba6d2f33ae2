#include <algorithm>

#include "common/clock.h"
#include "rota_engine/rota_engine.h"

namespace rota_engine {

void RotaEngine::_schedule_accounts() {
  std::lock_guard guard(state_guard_);
  const double now = common::now();
  const std::vector<AccountEntry> accounts = _hosting_accounts;
  const int n = static_cast<int>(accounts.size());

  if (standalone_mode(hooks_._parent_root())) {
    if (ctx_) ctx_->host_msg = "等待独立自动功能停止";
    return;
  }
  const bool auto_recover = hooks_._setting_auto_recover();

  // An account that still has enabled work is served again, a few times in a row.
  int first_offset = 1;
  const int current = _round_robin_index;
  if (current >= 0 && current < n && n > 1 && _same_account_streak < SAME_ACCOUNT_LIMIT) {
    const AccountEntry& acc = accounts[current];
    if (auto stored = stored_context(acc); stored && !stored->_account_blocked) {
      const auto pending = stored->_pending_tasks;
      if (std::any_of(pending.begin(), pending.end(), [&](const auto& key) { return hooks_._task_enabled(key, &acc); }))
        first_offset = 0;
    }
  }

  for (int i = 0; i < n; ++i) {
    const AccountEntry& acc = accounts[i];
    if (!_shield_alerts.count(acc.hwnd) || hooks_._is_offline(acc) || hooks_._title_paused(acc)) continue;
    if (_context_blocked(acc)) {
      auto stored = stored_context(acc);
      if (!stored || stored->_recover_at == 0) continue;
    }
    _activate_account(acc);
    _round_robin_index = i;
    hooks_._save_account_context();
    if (hooks_._start(autopilot::Mode::shield, true)) {
      _shield_alerts.erase(acc.hwnd);
      return;
    }
    break;  // the alert stays; the rest of the call goes on
  }

  if (hooks_._schedule_bear(accounts, now)) return;

  if (auto manual = hooks_._take_manual_switch(now)) {
    _round_robin_index = *manual;
    active()._idle_until = 0;
    hooks_._save_account_context();
    if (hooks_._start(autopilot::Mode::switch_role, true)) return;
  }

  std::vector<int> indices;
  for (int i = first_offset; i < first_offset + n; ++i) indices.push_back(((_round_robin_index + i) % n + n) % n);

  const bool several_apps =
      std::any_of(accounts.begin(), accounts.end(), [](const auto& a) { return !a.app_slot.empty(); });
  if (several_apps && !indices.empty()) {
    auto active_pkg = [&](long long hwnd) -> std::string {
      if (auto r = _window_role.find(hwnd); r != _window_role.end() && !r->second.empty() && r->second != "__other__") {
        auto on = std::find_if(accounts.begin(), accounts.end(),
                               [&](const auto& a) { return a.hwnd == hwnd && hooks_._ckey(a) == r->second; });
        if (on != accounts.end() && !on->package.empty()) return on->package;
      }
      auto p = _window_pkg.find(hwnd);
      return p == _window_pkg.end() ? std::string() : p->second;
    };
    auto rank = [&](int idx) {
      const std::string active_now = active_pkg(accounts[idx].hwnd);
      return !active_now.empty() && active_now == accounts[idx].package ? 0 : 1;
    };
    // Accounts whose app is already in front come first: fewer app switches.
    auto from = first_offset == 0 && indices.size() > 1 ? indices.begin() + 1 : indices.begin();
    std::stable_sort(from, indices.end(), [&](int a, int b) { return rank(a) < rank(b); });
  }

  std::optional<int> chosen;
  std::optional<autopilot::Mode> mode;
  for (int index : indices) {
    const AccountEntry& acc = accounts[index];
    if (hooks_._title_paused(acc)) continue;
    _activate_account(acc);
    AccountContext& c = active();
    if (c._account_blocked) {
      const std::string key = hooks_._ckey(acc);
      if (c._recover_at == 0) continue;
      if (!_manual_recover.count(key) && !(auto_recover && now >= c._recover_at)) continue;
      _manual_recover.erase(key);
      _recover_account();
    }
    if (!hooks_._skipped_tasks().empty()) {
      const bool any_on = std::any_of(host_switches.begin(), host_switches.end(),
                                      [&](const auto& sw) { return hooks_._task_enabled(sw.first, nullptr); });
      if (!any_on) {
        c._pending_tasks.clear();
        c._idle_until = now + STANDBY_RESCAN;
        c.host_msg = "此角色没有启用的托管任务";
        hooks_._save_account_context();
        continue;
      }
    }
    const bool offline = hooks_._is_offline(acc);
    if (offline) {
      auto sw = c._retry_at.find("switch");
      if (sw != c._retry_at.end() && now < sw->second) continue;
      if (!hooks_._window_free(acc, now)) continue;
    }
    mode = _plan_account_task(now, offline);
    hooks_._save_account_context();
    if (mode) {
      chosen = index;
      break;
    }
  }

  if (!mode) {
    const bool all_blocked =
        n > 0 && std::all_of(accounts.begin(), accounts.end(), [&](const auto& a) { return _context_blocked(a); });
    const bool recovery_pending =
        auto_recover && std::any_of(_account_contexts.begin(), _account_contexts.end(),
                                    [](const auto& kv) { return kv.second && kv.second->_recover_at != 0; });
    if (all_blocked && !recovery_pending) {
      host_enabled = false;
      hooks_.log("所有账号均需检查，托管已停止");
    }
    return;
  }

  _same_account_streak = *chosen == _round_robin_index ? _same_account_streak + 1 : 1;
  _round_robin_index = *chosen;
  if (hooks_._start(*mode, true)) return;

  // Only this account waits; the others are served from the next call on.
  _block_transient();
  AccountContext& c = active();
  if (!(c.host_state == autopilot::RunState::error && !c.host_msg.empty()))
    hooks_.on_state(autopilot::RunState::error, "窗口或OCR不可用，该账号已暂停；其他账号继续");
  hooks_._save_account_context();
}

}  // namespace rota_engine
