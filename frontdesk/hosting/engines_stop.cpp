// Switching hosting off, and stopping a session whose task was switched off.
#include <algorithm>

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

void HostingController::_stop() {
  if (!_solo)
    if (const auto pool = page_pool()) pool->withdraw_start();
  const auto live = _live_engines();
  const bool was_active = kernel_->state().enabled || host_session() != nullptr || !live.empty();
  if (!_solo && (kernel_->state().enabled || !live.empty())) {
    try {
      if (services.toast) services.toast("已请求停止托管，正在结束当前操作…", "info");
    } catch (...) {
    }
  }
  for (const auto& engine : live) {
    try {
      engine->_kicked = true;
      engine->_stop();
    } catch (...) {
      record("停止账号引擎", std::current_exception());
    }
  }
  {
    std::lock_guard guard(_state_guard());
    kernel_->state().enabled = false;
    pause.host_paused = false;
  }
  // Read once: the session may end and let go between any two steps.
  if (const std::shared_ptr<HostedSession> running = host_session()) {
    running->stop();
    log("已关闭托管总开关，请求停止当前操作");
    return;
  }
  // An account scan runs as the controller's session.
  if (const std::shared_ptr<ScanSession> scanning = scan.scan_session()) {
    scanning->stop();
    log("已关闭托管总开关，请求停止当前操作");
    return;
  }
  // Without a chosen account there is no state to show (closing an empty page).
  if (active_context()) on_state(autopilot::RunState::idle, "托管已停止，已保留子功能选择");
  if (was_active) log("托管总开关关闭，已保留子功能选择");
}

void HostingController::_stop_disabled_session() {
  std::shared_ptr<HostedSession> s = host_session();
  if (!s) return;
  const std::string key = _task_key_for_mode(s->mode);
  if (!kernel_->state().switches.count(key)) return;
  if (_mode_enabled(s->mode)) return;
  s->stop();
  log("「" + TaskHealth::_task_label(run_name(s->mode, s->task)) + "」已取消选择，停止正在运行的该任务");
}

std::vector<AccountEntry> HostingController::_wake_targets(HostingController& host,
                                                           const std::vector<std::string>& keys, bool* host_wide) {
  std::vector<std::string> wake;
  for (const auto& k : keys)
    if (std::find(SCAN_WAKE_SWITCHES.begin(), SCAN_WAKE_SWITCHES.end(), k) != SCAN_WAKE_SWITCHES.end())
      wake.push_back(k);
  if (host_wide) *host_wide = false;
  if (wake.empty()) return {};
  std::vector<AccountEntry> accounts;
  {
    std::lock_guard guard(host._state_guard());
    accounts = host.kernel().state().accounts;
  }
  if (accounts.empty()) {
    for (const auto& k : wake)
      if (host._task_enabled(k, nullptr)) {
        if (host_wide) *host_wide = true;
        break;
      }
    return {};
  }
  std::vector<AccountEntry> out;
  for (const auto& a : accounts)
    for (const auto& k : wake)
      if (host._task_enabled(k, &a)) {
        out.push_back(a);
        break;
      }
  return out;
}

}  // namespace frontdesk::hosting

namespace frontdesk::hosting {

void HostingController::_wake_enabled_switches(HostingController& host, const std::vector<std::string>& keys) {
  if (std::none_of(keys.begin(), keys.end(), [](const std::string& k) {
        return std::find(SCAN_WAKE_SWITCHES.begin(), SCAN_WAKE_SWITCHES.end(), k) != SCAN_WAKE_SWITCHES.end();
      }))
    return;
  bool host_wide = false;
  const std::vector<AccountEntry> targets = _wake_targets(host, keys, &host_wide);
  std::lock_guard guard(host._state_guard());
  auto forget = [](rota_engine::AccountContext& c) {
    c._last_run.erase("scan");
    c._retry_at.erase("sidebar");
  };
  if (host.kernel().state().accounts.empty()) {
    if (host_wide)
      if (auto c = host.active_context()) forget(*c);
    return;
  }
  for (const auto& a : targets)
    if (auto c = host.stored_context(a)) {
      forget(*c);
      c->_idle_until = 0;
    }
  auto c = host.active_context();
  if (!host.kernel().state().active_account || !c || c->_needs_scan) return;
  const std::vector<std::string> ready = host._planned_tasks();
  bool added = false;
  for (const auto& k : keys) {
    if (std::find(SCAN_WAKE_SWITCHES.begin(), SCAN_WAKE_SWITCHES.end(), k) == SCAN_WAKE_SWITCHES.end()) continue;
    if (std::find(ready.begin(), ready.end(), k) == ready.end()) continue;
    if (std::find(c->_pending_tasks.begin(), c->_pending_tasks.end(), k) != c->_pending_tasks.end()) continue;
    c->_pending_tasks.push_back(k);
    added = true;
  }
  if (added) {
    c->_idle_until = 0;
    host._save_account_context();
  }
}

}  // namespace frontdesk::hosting
