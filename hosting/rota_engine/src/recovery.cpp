#include <algorithm>

#include "common/clock.h"
#include "common/json_values.h"
#include "rota_engine/rota_engine.h"

namespace rota_engine {

SlotKey RotaEngine::_autojoin_day(std::optional<double> now) const { return _eval_slot("_call_day", now); }

int RotaEngine::_autojoin_reserve(const AccountEntry* account) {
  std::lock_guard guard(state_guard_);
  if (!hooks_._task_enabled("autojoin", account)) return 0;
  // Every context is shared with its stored record, so the stored one of a
  // given account is the live one when that account is active.
  std::optional<SlotKey> completed = active().completed_in("autojoin");
  if (account) {
    if (auto stored = stored_context(*account)) completed = stored->completed_in("autojoin");
  }
  if (completed == _autojoin_day()) return 0;
  const Json options = hooks_._effective_options(account);
  long long raw = 1;
  if (options.is_object()) {
    if (auto it = options.find("autojoin_queues"); it != options.end())
      raw = common::json_int(*it).value_or(1);  // unreadable counts as the default
  }
  if (raw == 0) raw = 1;
  return static_cast<int>(std::clamp<long long>(raw, 1, 6));
}

bool RotaEngine::_mining_blocked_by_autojoin() {
  std::lock_guard guard(state_guard_);
  const int reserve = _autojoin_reserve();
  if (reserve <= 0) return false;
  if (reserve >= 6) return true;
  const Json& progress = active().host_daily_progress;
  if (!progress.is_object()) return false;
  auto it = progress.find("march_queue");
  if (it == progress.end() || !it->is_array() || it->size() != 2) return false;
  const auto capacity = common::json_int((*it)[1]);
  // An unknown capacity does not hold mining back.
  if (!capacity || *capacity == 0) return false;
  return *capacity - reserve <= 0;
}

void RotaEngine::_block_transient(std::optional<long long> base_delay) {
  std::lock_guard guard(state_guard_);
  AccountContext& c = active();
  if (c._account_blocked) return;
  c._account_blocked = true;
  long long base = 0;
  if (base_delay) {
    base = std::max<long long>(60, *base_delay);
  } else {
    long long mins = common::json_int(hooks_._setting_recover_minutes()).value_or(30);
    if (mins == 0) mins = 30;
    base = std::clamp<long long>(mins, 5, 120) * 60;
  }
  const long long cap = std::max<long long>(3600, base * 2);
  c._recovery_delay = std::min(cap, std::max(base, c._recovery_delay * 2));
  c._recover_at = common::now() + static_cast<double>(c._recovery_delay);
}

void RotaEngine::_recover_account() {
  std::lock_guard guard(state_guard_);
  AccountContext& c = active();
  c._account_blocked = false;
  c._recover_at = 0;
  c._needs_scan = true;
  c._scan_failures = 0;
  c._switch_failures = 0;
  c._pending_tasks.clear();
  for (const char* key : {"all", "sidebar", "verify", "switch"}) c._retry_at.erase(key);
  if (_hosting_account) {
    _verified_at.erase(_hosting_account->hwnd);
    _home_hint.erase(_hosting_account->hwnd);
  }
  hooks_.log("故障恢复：重新核对账号并扫描，不沿用旧画面");
}

}  // namespace rota_engine
