// Switching hosting on: the checks, the preflight off the UI thread, one
// engine per window with staggered starts, and an engine's own start.
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

std::size_t HostingController::window_count_limit() const {
  return static_cast<std::size_t>(services.max_windows > 0 ? services.max_windows : 4);
}

rota_engine::FeatureRoot HostingController::_parent_root() {
  rota_engine::FeatureRoot root = services.root ? services.root() : rota_engine::FeatureRoot{};
  if (services.closing) root.closing_sessions = services.closing->size();
  return root;
}

void HostingController::_toggle_hosting() {
  if (kernel_->state().enabled) {
    _stop();
    return;
  }
  if (session_or_scan()) {
    log("当前操作尚未结束，请等待停止后再开始托管");
    return;
  }
  if (std::string who = closing_reason(); !who.empty()) {
    warn("请先等待" + who + "完全停止，再启动托管", true);
    return;
  }
  std::vector<AccountEntry> accounts;
  {
    std::lock_guard guard(_state_guard());
    accounts = kernel_->state().accounts;
  }
  if (accounts.empty()) {
    warn("请先点击「选择模拟器窗口」勾选要托管的窗口。", false);
    return;
  }
  std::vector<long long> windows;
  std::set<long long> seen;
  for (const auto& a : accounts)
    if (a.hwnd && seen.insert(a.hwnd).second) windows.push_back(a.hwnd);
  const std::size_t limit = window_count_limit();
  if (windows.size() > limit) {
    warn(fmt::format("最多同时运行 {} 个模拟器窗口，请重新选择。", limit), false);
    return;
  }
  if (_solo) {
    engine_switch_on();
    return;
  }
  // The page hosts through the engines of its coordinator's pool.
  const std::shared_ptr<EnginePool> pool = page_pool();
  if (!pool) throw std::logic_error("a page's controller without its coordinator's engines");
  if (window_exists && services.post_ui) {
    pool->start_preflight(windows);
    return;
  }
  for (const long long hwnd : windows) {
    std::optional<std::string> w = services.keptlive_warning ? services.keptlive_warning(hwnd) : std::nullopt;
    if (w && !w->empty()) {
      log("后台模式不可用：" + *w);
      warn(*w, false);
      return;
    }
  }
  pool->_start_concurrent();
  pool->toast_started();
}

void HostingController::engine_switch_on() {
  std::vector<AccountEntry> accounts;
  {
    std::lock_guard guard(_state_guard());
    kernel_->state().manual_recover.clear();
    accounts = kernel_->state().accounts;
  }
  _save_account_context();
  for (const auto& entry : accounts) {
    _activate_account(entry);
    {
      std::lock_guard guard(_state_guard());
      AccountContext& c = active();
      c._account_blocked = false;
      c._recover_at = 0;
      c._recovery_delay = 0;
      c._switch_failures = 0;
      c._pending_kicked_reconnect = false;
      c._beast_last_reason.reset();
      c._resume_task.clear();
      c._needs_scan = true;
      c._scan_failures = 0;
      c._retry_at.clear();
      c._pending_tasks.clear();
      if (c.host_daily_progress.is_object()) c.host_daily_progress.erase("petskill_next");
      identities.forget_daily_restored(entry);
    }
    _save_account_context();
  }
  {
    std::lock_guard guard(_state_guard());
    kernel_->state().enabled = true;
    pause.host_paused = false;
    kernel_->state().round_robin_index = -1;
    kernel_->state().same_account_streak = 0;
  }
  // Which entry is online in each window is known before the first dispatch.
  _init_window_roles();
  std::size_t n = 0;
  {
    std::lock_guard guard(_state_guard());
    n = kernel_->state().accounts.size();
  }
  log(fmt::format("托管开启，共{}个账号，依次扫描并轮流执行", n));
  _start_guard_watch();
  engine_->_schedule_accounts();
}

std::optional<std::string> HostingController::probe_foreground(long long hwnd) {
  try {
    return services.foreground_package ? services.foreground_package(hwnd) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<long long> HostingController::app_slot_windows() const {
  std::lock_guard guard(_state_guard());
  std::vector<long long> out;
  for (const auto& a : kernel_->state().accounts)
    if (!a.app_slot.empty() && std::find(out.begin(), out.end(), a.hwnd) == out.end()) out.push_back(a.hwnd);
  return out;
}

void HostingController::_init_window_roles() {
  std::map<long long, std::optional<std::string>> fg;
  for (long long hwnd : app_slot_windows()) fg[hwnd] = probe_foreground(hwnd);
  apply_window_roles(fg);
}

void HostingController::apply_window_roles(const std::map<long long, std::optional<std::string>>& fg_by_hwnd) {
  std::vector<AccountEntry> accounts;
  {
    std::lock_guard guard(_state_guard());
    kernel_->state().window_role.clear();
    kernel_->state().window_pkg.clear();
    kernel_->state().verified_at.clear();
    accounts = kernel_->state().accounts;
  }
  bool has_app_slot = false;
  for (const auto& a : accounts) has_app_slot = has_app_slot || !a.app_slot.empty();
  auto fg_of = [&](long long hwnd) -> std::optional<std::string> {
    auto it = fg_by_hwnd.find(hwnd);
    return it == fg_by_hwnd.end() ? std::nullopt : it->second;
  };
  auto online_role = [this](const AccountEntry& a) {
    const HostedEntry h = identities.hosted_entry(a);
    return !h.role || h.role->current.value_or(false);
  };
  {
    std::lock_guard guard(_state_guard());
    auto mark_other = [this](long long hwnd) { kernel_->state().window_role.emplace(hwnd, std::string(OTHER_ROLE)); };
    for (const auto& a : accounts) {
      const bool has_role = identities.hosted_entry(a).role.has_value();
      if (!a.app_slot.empty()) {
        const std::optional<std::string> fg = fg_of(a.hwnd);
        if (fg && !fg->empty()) kernel_->state().window_pkg[a.hwnd] = *fg;
        if (fg && !fg->empty() && *fg == a.package) {
          if (online_role(a))
            kernel_->state().window_role[a.hwnd] = _ckey(a);
          else
            mark_other(a.hwnd);
        } else {
          mark_other(a.hwnd);
        }
      } else if (has_role) {
        if (online_role(a))
          kernel_->state().window_role[a.hwnd] = _ckey(a);
        else
          mark_other(a.hwnd);
      }
    }
    if (has_app_slot && kernel_->state().round_robin_index == -1 && !accounts.empty()) {
      const long long hwnd0 = accounts.front().hwnd;
      const std::optional<std::string> fg0 = fg_of(hwnd0);
      if (fg0 && !fg0->empty()) {
        std::optional<std::size_t> first;
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < accounts.size(); ++i) {
          if (accounts[i].hwnd != hwnd0 || accounts[i].package != *fg0) continue;
          if (!first) first = i;
          if (!chosen && online_role(accounts[i])) chosen = i;
        }
        if (!chosen) chosen = first;
        if (chosen) kernel_->state().round_robin_index = static_cast<int>(*chosen) - 1;
      }
    }
  }
  for (const auto& a : accounts)
    if (account_multi(a)) _set_online(a);
}

}  // namespace frontdesk::hosting
