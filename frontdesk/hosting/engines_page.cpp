// Closing the page's controller, switch changes and the intel auto-claim
// option, without widgets.
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

HostingController::AccountBlock HostingController::account_block(const AccountEntry& account) const {
  std::lock_guard guard(_state_guard());
  const std::shared_ptr<AccountContext> ctx = stored_context(account);
  if (!ctx) return {};
  return {ctx->_account_blocked, ctx->_recover_at != 0};
}

void HostingController::_stop_for_close() {
  try {
    if (_job && services.scheduler) services.scheduler->cancel(*_job);
  } catch (...) {
  }
  _job.reset();
  if (std::shared_ptr<HostedSession> s = host_session()) {
    if (services.closing) {
      services.closing->add(s.get());
      // Its thread may have ended between the two reads.
      if (host_session() != s) services.closing->remove(s.get());
    }
  }
  // An account scan drives the window too: it stops with the page and counts
  // among the closing sessions until its app's turn ends.
  if (std::shared_ptr<ScanSession> s = scan.scan_session()) {
    if (services.closing) services.closing->add(s.get());
    s->stop();
    if (services.closing && scan.scan_session() != s) services.closing->remove(s.get());
  }
  _stop();
  if (const auto pool = page_pool()) pool->close_all();
}

void HostingController::_on_close() {
  {
    std::lock_guard guard(_state_guard());
    std::map<std::string, bool> off;
    for (const auto& [k, v] : kernel_->state().switches) off[k] = false;
    kernel_->state().switches = std::move(off);
  }
  _stop_for_close();
  _closed = true;
}

void HostingController::_apply_switches(const std::vector<std::string>& keys, bool on) {
  if (page_options.apply_fn) {
    page_options.apply_fn(keys, on);
    return;
  }
  if (binding.has_presets()) {
    PresetChange change;
    for (const auto& k : keys) {
      auto it = kernel_->state().switches.find(k);
      // A key the page has no entry for counts as off.
      const bool was_on = it != kernel_->state().switches.end() && it->second;
      if (was_on == on) continue;
      (on ? change.turned_on : change.turned_off).push_back(k);
    }
    for (const auto& k : keys) kernel_->state().switches[k] = on;
    if (auto preset = binding._save_active_preset_from_ui())
      binding._sync_preset_to_engines(preset->value("id", std::string()), change);
    _page_changed();
    return;
  }
  std::vector<HostingController*> hosts{this};
  const auto engines = _live_engines();
  for (const auto& e : engines) hosts.push_back(e.get());
  for (HostingController* host : hosts) {
    std::vector<std::string> turned_on;
    {
      std::lock_guard guard(host->_state_guard());
      for (const auto& k : keys) {
        auto it = host->kernel().state().switches.find(k);
        const bool changed = it == host->kernel().state().switches.end() || it->second != on;
        host->kernel().state().switches[k] = on;
        if (changed && on) {
          if (auto c = host->active_context()) c->_last_run.erase(k);
          turned_on.push_back(k);
        }
      }
    }
    if (!turned_on.empty()) _wake_enabled_switches(*host, turned_on);
    if (!on) {
      if (std::find(keys.begin(), keys.end(), "autojoin") != keys.end()) {
        std::lock_guard guard(host->_state_guard());
        if (auto c = host->active_context()) c->_retry_at.erase("mining");
      }
      host->_stop_disabled_session();
    }
  }
  _page_changed();
}

void HostingController::_set_intel_auto_claim(bool enabled) {
  const bool was_off = !kernel_->options.intel_auto_claim;
  kernel_->options.intel_auto_claim = enabled;
  if (binding.has_presets()) {
    {
      std::lock_guard lock(kernel_->presets->lock);
      kernel_->presets->store.intel_auto_claim = enabled;
    }
    if (auto preset = binding._save_active_preset_from_ui()) {
      PresetChange change;
      change.intel_reopened = was_off && enabled;
      binding._sync_preset_to_engines(preset->value("id", std::string()), change);
    }
  } else {
    if (kernel_->presets) {
      {
        std::lock_guard lock(kernel_->presets->lock);
        kernel_->presets->store.intel_auto_claim = enabled;
      }
      if (kernel_->presets->save_settings) kernel_->presets->save_settings();
    }
    _sync_engine_options();
    if (was_off && enabled) {
      std::vector<HostingController*> hosts{this};
      const auto engines = _live_engines();
      for (const auto& e : engines) hosts.push_back(e.get());
      for (HostingController* host : hosts) {
        bool intel_on = false;
        {
          std::lock_guard guard(host->_state_guard());
          for (auto& [key, c] : host->kernel().state().contexts) {
            if (!c) continue;
            c->completed.erase("intel");
            c->_retry_at.erase("intel");
          }
          auto it = host->kernel().state().switches.find("intel");
          intel_on = it != host->kernel().state().switches.end() && it->second;
        }
        if (intel_on) _wake_enabled_switches(*host, {"intel"});
      }
    }
  }
  _page_changed();
  log(std::string("自动情报：") + (enabled ? "执行后自动一键领取" : "仅执行，不点击一键领取"));
}

}  // namespace frontdesk::hosting
