#pragma once
// The tasks a user excepted for one game account (by its identity), kept in
// the shared presets; a change reaches the owner and its engines.

#include <map>
#include <set>
#include <string>

#include "rota_engine/rota_engine.h"

namespace frontdesk::hosting {

class HostingController;

class TaskExceptions {
 public:
  explicit TaskExceptions(HostingController& owner) : owner_(owner) {}
  TaskExceptions(const TaskExceptions&) = delete;
  TaskExceptions& operator=(const TaskExceptions&) = delete;

  std::string _account_identity(const rota_engine::AccountEntry* account) const;
  // The account's excepted tasks (the active account for none).
  std::set<std::string> _skipped_tasks_of(const rota_engine::AccountEntry* account) const;
  // The entry as the engine that hosts it knows it.
  rota_engine::AccountEntry _exception_account(const rota_engine::AccountEntry& account);
  void _set_task_exceptions(const std::string& ident, const std::set<std::string>& skipped);
  std::set<std::string> stored_exception_members() const;
  std::map<std::string, bool> switches_snapshot() const;

 private:
  HostingController& owner_;
};

}  // namespace frontdesk::hosting
