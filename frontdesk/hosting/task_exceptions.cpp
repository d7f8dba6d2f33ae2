// Per-role task exceptions: the identity they are stored under and the one
// writer that stores, saves and applies them on every host at once.
#include <algorithm>

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

TaskExceptions::Host HostingController::exceptions_host() {
  return {identities,
          [this](const AccountEntry& account) -> std::optional<HostedEntry> {
            const std::string key = account_ckey(account);
            const auto engine = page_engine(key);
            if (!engine) return std::nullopt;
            std::lock_guard guard(engine->kernel().lock());
            for (const auto& a : engine->kernel().accounts())
              if (account_ckey(a) == key) return engine->identities.hosted_entry(a);
            return std::nullopt;
          },
          [this] {
            std::vector<TaskExceptions::Reach> out{exceptions_reach(nullptr)};
            for (const auto& e : _live_engines())
              if (e) out.push_back(e->exceptions_reach(e));
            return out;
          }};
}

TaskExceptions::Reach HostingController::exceptions_reach(std::shared_ptr<void> keep) {
  return {*kernel_, exceptions, [this] { _stop_disabled_session(); },
          [this](const std::vector<std::string>& keys) { _wake_enabled_switches(*this, keys); }, std::move(keep)};
}

std::string TaskExceptions::_account_identity(const AccountEntry* account) const {
  if (!account) return "";
  return account_identity(host_.identities.hosted_entry(*account));
}

std::set<std::string> TaskExceptions::_skipped_tasks_of(const AccountEntry* account) const {
  std::optional<AccountEntry> target;
  {
    std::lock_guard guard(kernel_.lock());
    if (account)
      target = *account;
    else
      target = kernel_.active_account();
  }
  if (!target || !kernel_.presets) return {};
  return _skipped_tasks(host_.identities.hosted_entry(*target));
}

std::set<std::string> TaskExceptions::_skipped_tasks(const HostedEntry& account) const {
  const std::string ident = account_identity(account);
  if (ident.empty() || !kernel_.presets) return {};
  std::lock_guard lock(kernel_.presets->lock);
  return skipped_tasks(kernel_.presets->hosting_task_exceptions, ident);
}

AccountEntry TaskExceptions::_exception_account(const AccountEntry& account) { return _exception_entry(account).entry; }

HostedEntry TaskExceptions::_exception_account(const HostedEntry& account) {
  if (host_.engine_account)
    if (std::optional<HostedEntry> theirs = host_.engine_account(account.entry)) return std::move(*theirs);
  return account;
}

HostedEntry TaskExceptions::_exception_entry(const AccountEntry& account) {
  if (host_.engine_account)
    if (std::optional<HostedEntry> theirs = host_.engine_account(account)) return *theirs;
  return host_.identities.hosted_entry(account);
}

std::set<std::string> TaskExceptions::stored_exception_members() const {
  std::set<std::string> out;
  if (!kernel_.presets) return out;
  std::lock_guard lock(kernel_.presets->lock);
  for (const auto& [k, v] : kernel_.presets->hosting_task_exceptions.items()) out.insert(k);
  return out;
}

std::map<std::string, bool> TaskExceptions::switches_snapshot() const {
  std::lock_guard guard(kernel_.lock());
  return kernel_.switches();
}

void TaskExceptions::_set_task_exceptions(const std::string& ident, const std::set<std::string>& skipped) {
  if (ident.empty() || !kernel_.presets) return;
  const std::vector<std::string> keys = exception_list(skipped);
  std::set<std::string> restored;
  {
    std::lock_guard lock(kernel_.presets->lock);
    Json& store = kernel_.presets->hosting_task_exceptions;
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
  if (kernel_.presets->save_settings) kernel_.presets->save_settings();

  for (const Reach& host : host_.reach()) {
    std::optional<AccountEntry> active = host.kernel.active_account();
    if (active && host.exceptions._account_identity(&*active) == ident) host.stop_disabled_session();
    std::vector<std::string> woken;
    for (const auto& k : restored)
      if (host.kernel.switch_on(k)) woken.push_back(k);
    if (woken.empty()) continue;
    {
      // The host's session thread writes its live `_last_run` under the same lock.
      std::lock_guard guard(host.kernel.lock());
      for (const auto& a : host.kernel.accounts()) {
        if (host.exceptions._account_identity(&a) != ident) continue;
        if (auto ctx = host.kernel.stored_context(a)) ctx->_last_run.erase("scan");
      }
    }
    host.wake(woken);
  }
  kernel_.changed();
}

}  // namespace frontdesk::hosting
