// The saved choice as the controller reads it, the hosted entries made from
// it, restoring the saved windows and confirming the window choice.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "hosting/hosting_controller.h"
#include "titan_runner/window_queries.h"

namespace frontdesk::hosting {

namespace {

bool emulator_window(const std::function<bool(long long)>& test, long long hwnd) {
  return test ? test(hwnd) : titan_runner::is_emulator_window(hwnd);
}

}  // namespace

SavedChoice WindowRoster::saved_choice() const {
  SavedChoice c;
  const auto& presets = kernel_.presets;
  if (!presets) return c;
  std::lock_guard lock(presets->lock);
  c.hosting_apps = presets->hosting_apps;
  c.hosting_roles = presets->hosting_roles;
  c.hosting_windows = presets->hosting_windows;
  c.hosting_task_exceptions = presets->hosting_task_exceptions;
  return c;
}

RoleList WindowRoster::_saved_roles(const std::string& store_key) const {
  return saved_roles(saved_choice().hosting_roles, store_key);
}

std::vector<SavedApp> WindowRoster::_saved_apps(const std::string& title) const {
  return saved_apps(saved_choice().hosting_apps, title);
}

std::vector<HostedEntry> WindowRoster::_expand_roles(const WindowRecord& window) const {
  const SavedChoice c = saved_choice();
  return expand_roles(window, c.hosting_apps, c.hosting_roles);
}

std::string WindowRoster::_window_scan_summary(const std::string& title) const {
  const SavedChoice c = saved_choice();
  return window_scan_summary(c.hosting_apps, c.hosting_roles, title);
}

std::string WindowRoster::_hosting_app_label(const rota_engine::AccountEntry& account) const {
  return hosting_app_label(account, saved_choice().hosting_apps);
}

WindowRoster::WindowGroups WindowRoster::_group_hosting_accounts(const std::vector<HostedEntry>& accounts) {
  WindowGroups groups;
  for (const auto& a : accounts) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == a.entry.hwnd; });
    if (it == groups.end()) it = groups.insert(groups.end(), {a.entry.hwnd, {}});
    it->second.push_back(a);
  }
  return groups;
}

int WindowRoster::window_limit() const { return max_windows_fn ? max_windows_fn() : frontdesk::_hosting_max_windows(); }

WindowRoster::Host HostingController::roster_host() {
  return {[this] { return _solo; },
          [this](const std::vector<HostedEntry>& entries) { install_entries(entries); },
          [this] { _save_account_context(); },
          [this] { return _session_running(); },
          [this] { return scan.running_held(); },
          [this] { return !_live_engines().empty(); }};
}

AppScan::Host HostingController::scan_host() {
  return {services, roster, identities, [this](const WindowRecord& window) { _queue_role_change(window); },
          [this](std::string_view title, std::string_view msg) { _log_for_window(title, msg); }};
}

void HostingController::install_entries(const std::vector<HostedEntry>& entries) {
  std::lock_guard guard(_state_guard());
  // Checked before anything changes: a refusal leaves the old choice whole.
  if (_session_running()) throw std::runtime_error("当前账号操作尚未结束，不能切换账号");
  std::vector<AccountEntry> accounts;
  for (const auto& e : entries) {
    accounts.push_back(e.entry);
    identities.set_entry_role(e.entry, e.role, e.game_account_id);
  }
  kernel_->state().accounts = accounts;
  kernel_->state().contexts.clear();
  kernel_->state().active_account.reset();
  kernel_->state().round_robin_index = -1;
  snapshots.clear_held();
  for (const auto& a : kernel_->state().accounts) _activate_account(a);
  if (!kernel_->state().accounts.empty()) _activate_account(kernel_->state().accounts.front());
  _page_changed();
}

std::vector<CandidateWindow> WindowRoster::_account_source() {
  std::vector<CandidateWindow> windows;
  try {
    for (auto& w : list_windows_fn ? list_windows_fn() : frontdesk::list_windows())
      if (w.hwnd) windows.push_back(std::move(w));
  } catch (const std::exception&) {
    return {};
  }
  auto emulator = [this](long long hwnd) { return emulator_window(is_emulator_window_fn, hwnd); };
  std::vector<CandidateWindow> emulators;
  for (const auto& w : windows)
    if (emulator(w.hwnd)) emulators.push_back(w);
  if (emulators.empty()) return windows;
  std::set<long long> kept;
  {
    std::lock_guard guard(kernel_.lock());
    for (const auto& a : kernel_.accounts())
      if (a.hwnd) kept.insert(a.hwnd);
  }
  std::vector<CandidateWindow> out = emulators;
  for (const auto& w : windows)
    if (kept.count(w.hwnd) && !emulator(w.hwnd)) out.push_back(w);
  return out;
}

void WindowRoster::_restore_saved_windows() {
  {
    std::lock_guard guard(kernel_.lock());
    if (host_.solo() || !kernel_.accounts().empty()) return;
  }
  std::vector<std::string> titles;
  for (const auto& t : saved_choice().hosting_windows)
    if (t.is_string()) titles.push_back(t.get<std::string>());
  if (titles.empty()) return;
  const std::vector<CandidateWindow> candidates = _account_source();
  if (candidates.empty()) return;
  const int limit = window_limit();
  std::set<long long> used;
  std::vector<WindowRecord> chosen;
  for (const auto& title : titles) {
    for (const auto& c : candidates) {
      if (c.title != title || used.count(c.hwnd)) continue;
      used.insert(c.hwnd);
      chosen.push_back({c.hwnd, c.title, c.width, c.height, ""});
      break;
    }
    if (static_cast<int>(chosen.size()) >= limit) break;
  }
  if (chosen.empty()) return;
  std::vector<HostedEntry> entries;
  for (const auto& w : chosen) {
    auto part = _expand_roles(w);
    entries.insert(entries.end(), part.begin(), part.end());
  }
  host_.install_entries(entries);
}

std::string WindowRoster::window_choice_refusal() {
  bool busy = false;
  {
    std::lock_guard guard(kernel_.lock());
    busy = kernel_.enabled() || host_.session_running() || host_.scan_running() ||
           (kernel_.active_context() && kernel_.active().host_state == autopilot::RunState::running);
  }
  if (busy || host_.engines_live()) return "请先停止托管和当前操作，再更换模拟器窗口。";
  return "";
}

common::TaskResult WindowRoster::confirm_windows(const std::vector<WindowRecord>& chosen) {
  const auto& presets = kernel_.presets;
  if (chosen.empty()) return {false, ""};
  const int limit = window_limit();
  if (static_cast<int>(chosen.size()) > limit)
    return {false, "最多同时运行 " + std::to_string(limit) + " 个模拟器窗口。"};
  // Everything that can refuse is settled before the settings or the hosted
  // list change, so a refused confirm leaves both as they were.
  const std::string refusal = window_choice_refusal();
  if (!refusal.empty()) return {false, refusal};
  std::vector<HostedEntry> entries;
  for (const auto& w : chosen) {
    auto part = _expand_roles(w);
    entries.insert(entries.end(), part.begin(), part.end());
  }
  host_.save_context();
  host_.install_entries(entries);
  if (presets) {
    {
      std::lock_guard lock(presets->lock);
      Json titles = Json::array();
      for (const auto& w : chosen) titles.push_back(w.title);
      presets->hosting_windows = titles;
    }
    if (presets->save_settings) presets->save_settings();
  }
  kernel_.changed();
  std::size_t n = 0;
  {
    std::lock_guard guard(kernel_.lock());
    n = kernel_.accounts().size();
  }
  return {true, "已选择 " + std::to_string(chosen.size()) + " 个模拟器窗口（共 " + std::to_string(n) + " 个托管条目）"};
}

}  // namespace frontdesk::hosting
