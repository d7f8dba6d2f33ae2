// The bear hunt rotation: every hosted account prepares and joins the hunt,
// one after another, before normal tasks run again.
#include <fmt/format.h>

#include "common/clock.h"
#include "hosting/hosting_controller.h"
#include "ursa_raid/hunt_schedule.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

constexpr double REFUSED_RETRY = 60;

}  // namespace

bool HostingController::_schedule_bear(const std::vector<AccountEntry>& accounts, double now) {
  if (seams.schedule_bear) return seams.schedule_bear(accounts, now);
  if (accounts.empty() || !books_root.bear_event) return false;
  if (std::none_of(accounts.begin(), accounts.end(), [&](const auto& a) { return _task_enabled("bear", &a); }))
    return false;
  const auto event = books_root.bear_event(now);
  if (!event.kind) return false;
  const std::string kind = *event.kind;
  const autopilot::Mode period_mode = kind == "hunt" ? autopilot::Mode::bear : autopilot::Mode::bear_prep;
  _save_account_context();
  std::vector<std::string> states;
  for (const auto& a : accounts) states.push_back(planning._bear_state(a, kind, event.slot, now));

  auto saved_retry = [&](const AccountEntry& a, const char* key) {
    auto ctx = stored_context(a);
    if (!ctx) return 0.0;
    std::lock_guard guard(_state_guard());
    auto it = ctx->_retry_at.find(key);
    return it == ctx->_retry_at.end() ? 0.0 : it->second;
  };
  auto launch = [&](std::size_t index, autopilot::Mode launch_mode) {
    _activate_account(accounts[index]);
    {
      std::lock_guard guard(_state_guard());
      kernel_->state().round_robin_index = static_cast<int>(index);
      active()._idle_until = 0;
      _bear_slot_running = event.slot;
    }
    _save_account_context();
    if (!_start(launch_mode, true)) {
      std::lock_guard guard(_state_guard());
      active()._retry_at[std::string(autopilot::mode_name(period_mode))] = now + REFUSED_RETRY;
      _save_account_context();
    }
    return true;
  };

  for (std::size_t i = 0; i < accounts.size(); ++i) {
    if (states[i] != "todo") continue;
    const AccountEntry& a = accounts[i];
    if (!account_multi(a)) return launch(i, period_mode);
    std::optional<std::string> online;
    double verified = 0;
    {
      std::lock_guard guard(_state_guard());
      if (auto it = kernel_->state().window_role.find(a.hwnd); it != kernel_->state().window_role.end())
        online = it->second;
      if (auto it = kernel_->state().verified_at.find(a.hwnd); it != kernel_->state().verified_at.end())
        verified = it->second;
    }
    if (!online) {
      if (now >= saved_retry(a, "verify")) return launch(i, autopilot::Mode::verify);
      continue;
    }
    if (*online != _ckey(a)) continue;
    if (now - verified >= ROLE_VERIFY_INTERVAL) return launch(i, autopilot::Mode::verify);
    return launch(i, period_mode);
  }

  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const AccountEntry& a = accounts[i];
    if (states[i] != "todo" || !_is_offline(a)) continue;
    if (now < saved_retry(a, "switch")) continue;
    std::optional<std::string> current;
    {
      std::lock_guard guard(_state_guard());
      if (auto it = kernel_->state().window_role.find(a.hwnd); it != kernel_->state().window_role.end())
        current = it->second;
    }
    bool online_todo = false;
    for (std::size_t j = 0; j < accounts.size(); ++j)
      if (accounts[j].hwnd == a.hwnd && current && _ckey(accounts[j]) == *current) {
        online_todo = states[j] == "todo";
        break;
      }
    if (online_todo) continue;
    const std::string name = a.label.empty() ? a.title : a.label;
    log("打熊低保：" + std::string(kind == "prep" ? "准备阶段" : "打熊中") + "，马上切到「" + name + "」");
    return launch(i, autopilot::Mode::switch_role);
  }

  const bool waiting =
      std::any_of(states.begin(), states.end(), [](const auto& s) { return s == "wait" || s == "todo"; });
  std::lock_guard guard(_state_guard());
  if (waiting) {
    if (kernel_->state().active_account) active().host_msg = "打熊低保 · 等待重试";
    return true;
  }
  const double lead = event.start - ursa_raid::BEAR_LEAD - now;
  if (kind == "prep" && lead > 0 && lead <= BEAR_HOLD) {
    if (kernel_->state().active_account) active().host_msg = "等待打熊 · " + common::clock_text(event.start) + " 开始";
    return true;
  }
  return false;
}

}  // namespace frontdesk::hosting
