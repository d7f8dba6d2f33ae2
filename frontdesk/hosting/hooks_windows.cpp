// The dispatch policy's two questions about task exceptions.
#include "common/json_values.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

bool HostingController::_task_enabled(std::string_view key, const AccountEntry* account) {
  const std::string k(key);
  if (exceptions._skipped_tasks_of(account).count(k)) return false;
  std::optional<AccountEntry> target;
  {
    std::lock_guard guard(_state_guard());
    if (account)
      target = *account;
    else
      target = _hosting_account;
  }
  bool have_presets = false;
  if (presets) {
    std::lock_guard lock(presets->lock);
    have_presets = presets_list(&presets->store) != nullptr;
  }
  if (have_presets && target) {
    for (const auto& row : BUILTIN_TASKS)
      if (row.key == key) return true;
    if (auto preset = binding._preset_for_account(&*target)) {
      const Json* switches = preset->is_object() && preset->contains("switches") ? &(*preset)["switches"] : nullptr;
      if (!switches || !switches->is_object() || !switches->contains(k)) return false;
      const Json& v = (*switches)[k];
      return v.is_boolean() ? v.get<bool>() : common::json_truthy(v);
    }
  }
  std::lock_guard guard(_state_guard());
  auto it = host_switches.find(k);
  return it != host_switches.end() && it->second;
}

std::set<std::string> HostingController::_skipped_tasks() { return exceptions._skipped_tasks_of(nullptr); }

}  // namespace frontdesk::hosting
