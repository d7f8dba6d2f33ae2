// A role list saved while hosting runs: queued per window and swapped into
// the hosted list once the controller is idle, keeping the progress of every
// role whose context key survives.
#include <algorithm>
#include <set>

#include "common/json_values.h"
#include "autopilot/roles.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {

bool has_role(const HostedEntry& e) { return e.role.has_value() && !(*e.role == RoleRecord{}); }

void put_pending(std::vector<std::pair<long long, WindowRecord>>& pending, const WindowRecord& w) {
  for (auto& [hwnd, rec] : pending)
    if (hwnd == w.hwnd) {
      rec = w;
      return;
    }
  pending.emplace_back(w.hwnd, w);
}

bool has_pending(const std::vector<std::pair<long long, WindowRecord>>& pending, long long hwnd) {
  for (const auto& [h, rec] : pending)
    if (h == hwnd) return true;
  return false;
}

}  // namespace

void HostingController::_queue_role_change(const WindowRecord& window) {
  {
    std::lock_guard guard(_state_guard());
    put_pending(_pending_roles, window);
    _page_changed();
  }
  for (const auto& engine : _live_engines()) {
    bool hosts = false;
    {
      std::lock_guard guard(engine->_state_guard());
      for (const auto& a : engine->kernel().accounts())
        if (a.hwnd == window.hwnd) hosts = true;
      if (hosts) put_pending(engine->_pending_roles, window);
    }
    if (hosts) engine->_apply_role_changes();
  }
  _apply_role_changes();
}

void HostingController::_apply_role_changes() {
  if (seams.apply_role_changes) return seams.apply_role_changes();
  std::vector<std::pair<long long, WindowRecord>> work;
  std::optional<std::string> active_key;
  {
    std::lock_guard guard(_state_guard());
    if (_pending_roles.empty() || _session_running() || scan.running_held()) return;
    if (active_context() && active().host_state == autopilot::RunState::running) return;
    work.swap(_pending_roles);
    _save_account_context();
    if (kernel_->state().active_account) active_key = account_ckey(*kernel_->state().active_account);
    kernel_->state().active_account.reset();
  }
  // A window whose change fails ends the apply there: the error reaches the
  // caller, and the windows after it lose their waiting lists.
  for (const auto& [hwnd, window] : work) apply_window_change(hwnd, window, active_key);
  std::lock_guard guard(_state_guard());
  std::optional<AccountEntry> target;
  int index = -1;
  for (std::size_t i = 0; i < kernel_->state().accounts.size(); ++i)
    if (active_key && account_ckey(kernel_->state().accounts[i]) == *active_key) {
      target = kernel_->state().accounts[i];
      index = static_cast<int>(i);
      break;
    }
  if (!target && !kernel_->state().accounts.empty()) {
    target = kernel_->state().accounts.front();
    index = 0;
  }
  if (target) {
    _activate_account(*target);
    kernel_->state().round_robin_index = index;
  }
  for (const auto& a : kernel_->state().accounts) {
    if (!account_multi(a)) continue;
    auto it = kernel_->state().window_role.find(a.hwnd);
    for (const auto& b : kernel_->state().accounts)
      if (b.hwnd == a.hwnd && account_multi(b))
        snapshots.set_snapshot_online(account_ckey(b),
                                      it != kernel_->state().window_role.end() && it->second == account_ckey(b));
  }
  _page_changed();
}

void HostingController::apply_window_change(long long hwnd, const WindowRecord& window,
                                            const std::optional<std::string>& active) {
  std::vector<HostedEntry> olds;
  {
    std::lock_guard guard(_state_guard());
    for (const auto& a : kernel_->state().accounts)
      if (a.hwnd == hwnd) olds.push_back(identities.hosted_entry(a));
  }
  if (olds.empty()) return;
  std::vector<HostedEntry> fresh = roster._expand_roles(window);
  std::map<std::string, const HostedEntry*> by_key;
  for (const auto& o : olds) by_key[account_ckey(o.entry)] = &o;
  for (auto& n : fresh) {
    auto it = by_key.find(account_ckey(n.entry));
    if (it != by_key.end() && !it->second->game_account_id.empty() && has_role(n))
      n.game_account_id = it->second->game_account_id;
  }
  std::set<std::string> keys;
  for (const auto& n : fresh) keys.insert(account_ckey(n.entry));

  std::lock_guard guard(_state_guard());
  std::optional<std::string> online;
  if (auto it = kernel_->state().window_role.find(hwnd); it != kernel_->state().window_role.end()) online = it->second;
  const bool to_roles = olds.size() == 1 && !has_role(olds.front()) &&
                        std::any_of(fresh.begin(), fresh.end(), [](const HostedEntry& e) { return has_role(e); });
  if (to_roles) {
    HostedEntry* found = nullptr;
    for (auto& n : fresh)
      if (has_role(n) && n.role->current.value_or(false) && n.entry.app_slot.empty()) {
        found = &n;
        break;
      }
    online = found ? account_ckey(found->entry) : std::string(OTHER_ROLE);
    const std::string old_key = account_ckey(olds.front().entry);
    std::shared_ptr<rota_engine::AccountContext> ctx;
    if (auto it = kernel_->state().contexts.find(old_key); it != kernel_->state().contexts.end()) {
      ctx = it->second;
      kernel_->state().contexts.erase(it);
    }
    Json profile = ctx && ctx->host_profile.is_object() ? ctx->host_profile : Json::object();
    auto text = [&profile](const char* k) -> std::optional<std::string> {
      if (!profile.contains(k) || profile[k].is_null()) return std::nullopt;
      return common::python_text(profile[k]);
    };
    const bool same = found && ctx && autopilot::kingdom_same(found->role->kingdom, text("kingdom")) &&
                      autopilot::names_match(found->role->name, text("name"));
    if (same) {
      kernel_->state().contexts[account_ckey(found->entry)] = ctx;
      if (!olds.front().game_account_id.empty() && found->game_account_id.empty())
        found->game_account_id = olds.front().game_account_id;
      snapshots.carry_held(old_key, account_ckey(found->entry), found->entry.label);
    } else {
      kernel_->state().verified_at.erase(hwnd);
    }
  } else if (!online || !keys.count(*online)) {
    online = std::string(OTHER_ROLE);
  }
  if (std::any_of(fresh.begin(), fresh.end(), [](const HostedEntry& e) { return account_multi(e.entry); }))
    kernel_->state().window_role[hwnd] = *online;
  else
    kernel_->state().window_role.erase(hwnd);

  std::vector<AccountEntry> spliced;
  bool placed = false;
  for (const auto& a : kernel_->state().accounts) {
    if (a.hwnd != hwnd) {
      spliced.push_back(a);
      continue;
    }
    if (placed) continue;
    placed = true;
    for (const auto& n : fresh) spliced.push_back(n.entry);
  }
  kernel_->state().accounts = spliced;
  for (const auto& n : fresh) {
    identities.set_entry_role(n.entry, n.role, n.game_account_id);
    _activate_account(n.entry);
    _save_account_context();
    kernel_->state().active_account.reset();
  }
  const bool roles = std::any_of(fresh.begin(), fresh.end(), [](const HostedEntry& e) { return has_role(e); });
  _log_for_window(window.title,
                  "多号名单已更新：" + std::to_string(fresh.size()) + " 个" + (roles ? "角色" : "窗口(单号)"));
  (void)active;
}

std::vector<HostedEntry> HostingController::_account_table_entries() {
  std::vector<std::pair<long long, WindowRecord>> pending;
  std::vector<HostedEntry> hosted;
  {
    std::lock_guard guard(_state_guard());
    pending = _pending_roles;
    hosted = identities.hosted_entries();
  }
  std::vector<HostedEntry> out;
  std::set<long long> done;
  for (const auto& e : hosted) {
    const WindowRecord* rec = nullptr;
    for (const auto& [h, w] : pending)
      if (h == e.entry.hwnd) rec = &w;
    if (!rec) {
      out.push_back(e);
      continue;
    }
    if (!done.insert(e.entry.hwnd).second) continue;
    auto part = roster._expand_roles(*rec);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

bool HostingController::_account_list_pending(long long hwnd, const AccountEntry& account) {
  {
    std::lock_guard guard(_state_guard());
    if (has_pending(_pending_roles, hwnd)) return true;
  }
  const auto engine_held = page_engine(account_ckey(account));
  HostingController* engine = engine_held.get();
  if (!engine) {
    for (const auto& e : _live_engines()) {
      std::lock_guard guard(e->_state_guard());
      if (has_pending(e->_pending_roles, hwnd)) return true;
    }
    return false;
  }
  std::lock_guard guard(engine->_state_guard());
  return has_pending(engine->_pending_roles, hwnd);
}

}  // namespace frontdesk::hosting
