// The controller's side of the shield guard: what the guard thread asks of
// it, and the alert that stops a task that can stop, so that the shield
// flow comes first.
#include <algorithm>
#include <stdexcept>

#include "common/clock.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {}  // namespace

// The guard thread runs only while this controller lives: its stop and the
// shutdown join it before anything here goes.
ShieldGuard::Host HostingController::guard_host() {
  ShieldGuard::Host h;
  h.shield_settings = [this] { return _shield_settings(); };
  h.hosting_on = [this] {
    std::lock_guard guard(_state_guard());
    return kernel_->state().enabled;
  };
  h.accounts = [this] {
    std::lock_guard guard(_state_guard());
    return kernel_->state().accounts;
  };
  h.skip = [this](const AccountEntry& account) {
    return pause.host_paused || _title_paused(account) || _is_offline(account);
  };
  h.shielding = [this](long long hwnd) {
    std::vector<HostingController*> controllers{this};
    for (const auto& e : _live_engines_threadsafe()) controllers.push_back(e.get());
    return std::any_of(controllers.begin(), controllers.end(), [&](HostingController* w) {
      auto s = w ? w->host_session() : nullptr;
      return s && s->mode == autopilot::Mode::shield && s->hwnd() == hwnd;
    });
  };
  // The guard's own background channel of the window; what it logs is dropped.
  h.open_channel = [this](long long hwnd) -> std::shared_ptr<common::InputChannel> {
    if (!services.open_channel) throw std::runtime_error("后台截图通道未接入");
    return services.open_channel(hwnd, [](const std::string&) {});
  };
  h.raise_alert = [this](long long hwnd, const std::string& label, const std::string& message) {
    _raise_shield_alert(hwnd, label, message);
  };
  h.log = [this](const std::string& title, const std::string& message) { _log_for_window(title, message); };
  return h;
}

void HostingController::_start_guard_watch() { shield_guard._start_guard_watch(); }

void HostingController::_raise_shield_alert(long long hwnd, const std::string& label, const std::string& message) {
  bool fresh = false;
  {
    std::lock_guard guard(_state_guard());
    fresh = !kernel_->state().shield_alerts.count(hwnd);
    kernel_->state().shield_alerts[hwnd] = common::now();
  }
  if (fresh) _log_for_window(label, message);
  _interrupt_for_shield(hwnd);
}

void HostingController::_interrupt_for_shield(long long hwnd) {
  std::vector<HostingController*> controllers{this};
  for (const auto& e : _live_engines_threadsafe()) controllers.push_back(e.get());
  for (HostingController* w : controllers) {
    if (!w || w->pause.host_paused || w->pause.holds_title(w->_hosting_title())) continue;
    auto session = w->host_session();
    if (!session || session->hwnd() != hwnd) continue;
    if (!autopilot::shield_may_interrupt(session->mode) || session->cancelled()) continue;
    w->_shield_interrupted = true;
    session->stop();
    w->_log_for_window(w->_hosting_title(), "自动开罩：暂停当前任务，先开罩");
  }
}

void HostingController::_kick_shield_schedule() {
  {
    std::lock_guard guard(_state_guard());
    if (!kernel_->state().enabled || pause.host_paused || !kernel_->state().active_account) return;
    if (active().host_state == autopilot::RunState::running) return;
  }
  if (host_session()) return;
  engine_->_schedule_accounts();
}

Json HostingController::_shield_settings() const {
  if (seams.shield_settings) return seams.shield_settings();
  if (!kernel_->presets) return shield_settings_record(Json());
  std::lock_guard lock(kernel_->presets->lock);
  return shield_settings_record(kernel_->presets->auto_shield);
}

void HostingController::_on_shield_toggle(bool enabled) {
  if (!enabled) return;
  std::vector<HostingController*> hosts{this};
  for (const auto& e : _live_engines()) hosts.push_back(e.get());
  for (HostingController* h : hosts) {
    bool on = false;
    {
      std::lock_guard guard(h->_state_guard());
      on = h->kernel().state().enabled;
    }
    if (on) h->_start_guard_watch();
  }
}

}  // namespace frontdesk::hosting
