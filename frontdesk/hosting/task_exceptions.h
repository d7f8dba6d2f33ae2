#pragma once
// The tasks a user excepted for one game account (by its identity), kept in
// the shared presets; a change reaches the page's controller and its engines.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosting/role_identity.h"
#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingKernel;
class IdentityOutcome;

class TaskExceptions {
 public:
  // One controller a change reaches: its kernel and exceptions, stopping a
  // session whose task was switched off, and waking switches that came back.
  struct Reach {
    HostingKernel& kernel;
    TaskExceptions& exceptions;
    std::function<void()> stop_disabled_session;
    std::function<void(const std::vector<std::string>& keys)> wake;
    std::shared_ptr<void> keep;  // holds an engine while it is reached
  };
  // The identities the exceptions are stored under, the entry as the engine
  // that hosts it knows it, its game account id included (none: no engine
  // does), and the controllers a change reaches (this one first, then its
  // live engines).
  struct Host {
    IdentityOutcome& identities;
    std::function<std::optional<HostedEntry>(const rota_engine::AccountEntry&)> engine_account;
    std::function<std::vector<Reach>()> reach;
  };
  TaskExceptions(HostingKernel& kernel, Host host) : kernel_(kernel), host_(std::move(host)) {}
  TaskExceptions(const TaskExceptions&) = delete;
  TaskExceptions& operator=(const TaskExceptions&) = delete;

  std::string _account_identity(const rota_engine::AccountEntry* account) const;
  // The account's excepted tasks (the active account for none).
  std::set<std::string> _skipped_tasks_of(const rota_engine::AccountEntry* account) const;
  // The excepted tasks of an entry by its own role and account id, which a
  // listed entry not hosted yet (a role list waiting) carries alone.
  std::set<std::string> _skipped_tasks(const HostedEntry& account) const;
  // The entry as the engine that hosts it knows it.
  rota_engine::AccountEntry _exception_account(const rota_engine::AccountEntry& account);
  // Without such an engine, the row's entry as it stands, its role included.
  HostedEntry _exception_account(const HostedEntry& account);
  // The same with what that engine learnt of it (the game account id): the
  // identity its bindings and exceptions go under. Without such an engine,
  // this controller's own knowledge of the entry.
  HostedEntry _exception_entry(const rota_engine::AccountEntry& account);
  void _set_task_exceptions(const std::string& ident, const std::set<std::string>& skipped);
  std::set<std::string> stored_exception_members() const;
  std::map<std::string, bool> switches_snapshot() const;

 private:
  HostingKernel& kernel_;
  Host host_;
};

}  // namespace frontdesk::hosting
