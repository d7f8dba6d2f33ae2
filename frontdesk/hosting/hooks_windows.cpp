// The dispatch policy's two questions about task exceptions.
#include "common/json_values.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

bool HostingController::_task_enabled(std::string_view key, const AccountEntry* account) {
  if (seams.task_enabled) return seams.task_enabled(key, account);
  const std::string k(key);
  std::optional<AccountEntry> target;
  std::string identity;
  {
    std::lock_guard guard(_state_guard());
    if (account)
      target = *account;
    else
      target = kernel_->state().active_account;
    if (target) identity = account_identity(identities.hosted_entry(*target));
  }
  // The preset follows the account's binding as the engine hosting it knows
  // it (the game account id it may have learnt first); the exceptions follow
  // the entry as asked. Looked up before the store's lock, which engines
  // take under their own.
  bool builtin = false;
  for (const auto& row : BUILTIN_TASKS) builtin = builtin || row.key == key;
  std::optional<AccountEntry> bound = target;
  std::string bound_identity = identity;
  if (target && !_solo && kernel_->presets && !builtin) {
    const HostedEntry theirs = exceptions._exception_entry(*target);
    bound = theirs.entry;
    bound_identity = account_identity(theirs);
  }
  if (target && kernel_->presets) {
    // Read in place, the account looked up once: the engines ask this many
    // times a tick, and copies of the preset and the entry were their idle cost.
    std::lock_guard lock(kernel_->presets->lock);
    if (skipped_tasks(kernel_->presets->hosting_task_exceptions, identity).count(k)) return false;
    if (presets_list(&kernel_->presets->store)) {
      if (builtin) return true;
      if (const Json* preset = preset_ref_for_account(&kernel_->presets->store, &*bound, bound_identity)) {
        if (!preset->is_object()) return false;
        const auto switches = preset->find("switches");
        if (switches == preset->end() || !switches->is_object()) return false;
        const auto v = switches->find(k);
        if (v == switches->end()) return false;
        return v->is_boolean() ? v->get<bool>() : common::json_truthy(*v);
      }
    }
  }
  std::lock_guard guard(_state_guard());
  auto it = kernel_->state().switches.find(k);
  return it != kernel_->state().switches.end() && it->second;
}

std::set<std::string> HostingController::_skipped_tasks() {
  return seams.skipped_tasks ? seams.skipped_tasks() : exceptions._skipped_tasks_of(nullptr);
}

}  // namespace frontdesk::hosting
