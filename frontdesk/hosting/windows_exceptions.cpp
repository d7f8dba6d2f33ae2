// Per-role task exceptions: the identity they are stored under and the one
// writer that stores, saves and applies them on every host at once.
#include <algorithm>

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

std::string TaskExceptions::_account_identity(const AccountEntry* account) const {
  if (!account) return "";
  return account_identity(owner_.identities.hosted_entry(*account));
}

std::set<std::string> TaskExceptions::_skipped_tasks_of(const AccountEntry* account) const {
  std::optional<AccountEntry> target;
  {
    std::lock_guard guard(owner_._state_guard());
    if (account)
      target = *account;
    else
      target = owner_._hosting_account;
  }
  if (!target || !owner_.presets) return {};
  const std::string ident = _account_identity(&*target);
  if (ident.empty()) return {};
  std::lock_guard lock(owner_.presets->lock);
  return skipped_tasks(owner_.presets->hosting_task_exceptions, ident);
}

AccountEntry TaskExceptions::_exception_account(const AccountEntry& account) {
  const auto engine_held = owner_.pool._engine_for_key(account_ckey(account));
  HostingController* engine = engine_held.get();
  if (!engine) return account;
  const std::string key = account_ckey(account);
  std::lock_guard guard(engine->_state_guard());
  for (const auto& a : engine->_hosting_accounts)
    if (account_ckey(a) == key) return a;
  return account;
}

std::set<std::string> TaskExceptions::stored_exception_members() const {
  std::set<std::string> out;
  if (!owner_.presets) return out;
  std::lock_guard lock(owner_.presets->lock);
  for (const auto& [k, v] : owner_.presets->hosting_task_exceptions.items()) out.insert(k);
  return out;
}

std::map<std::string, bool> TaskExceptions::switches_snapshot() const {
  std::lock_guard guard(owner_._state_guard());
  return owner_.host_switches;
}

void TaskExceptions::_set_task_exceptions(const std::string& ident, const std::set<std::string>& skipped) {
  if (ident.empty() || !owner_.presets) return;
  const std::vector<std::string> keys = exception_list(skipped);
  std::set<std::string> restored;
  {
    std::lock_guard lock(owner_.presets->lock);
    Json& store = owner_.presets->hosting_task_exceptions;
    if (!store.is_object()) store = Json::object();
    // Session threads read the store under the same lock; the list is
    // replaced whole, never edited in place.
    for (const auto& k : skipped_tasks(store, ident))
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) restored.insert(k);
    if (keys.empty())
      store.erase(ident);
    else
      store[ident] = keys;
  }
  if (owner_.presets->save_settings) owner_.presets->save_settings();

  std::vector<HostingController*> hosts{&owner_};
  for (const auto& e : owner_._live_engines()) hosts.push_back(e.get());
  for (HostingController* host : hosts) {
    std::optional<AccountEntry> active;
    {
      std::lock_guard guard(host->_state_guard());
      active = host->_hosting_account;
    }
    if (active && host->exceptions._account_identity(&*active) == ident) host->_stop_disabled_session();
    std::vector<std::string> woken;
    {
      std::lock_guard guard(host->_state_guard());
      for (const auto& k : restored) {
        auto it = host->host_switches.find(k);
        if (it != host->host_switches.end() && it->second) woken.push_back(k);
      }
    }
    if (woken.empty()) continue;
    {
      // The host's session thread writes its live `_last_run` under the same lock.
      std::lock_guard guard(host->_state_guard());
      for (const auto& a : host->_hosting_accounts) {
        if (host->exceptions._account_identity(&a) != ident) continue;
        if (auto ctx = host->stored_context(a)) ctx->_last_run.erase("scan");
      }
    }
    owner_._wake_enabled_switches(*host, woken);
  }
  owner_._page_changed();
}

}  // namespace frontdesk::hosting
